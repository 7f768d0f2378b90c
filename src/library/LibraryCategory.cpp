#include "library/LibraryCategory.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace library {

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The first component of the text after the prefix, empty components skipped; empty when none.
std::string_view firstComponent(std::string_view rest) {
    std::size_t start = rest.find_first_not_of('/');
    if (start == std::string_view::npos)
        return {};
    const std::size_t end = rest.find('/', start);
    return rest.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

struct PendingNode {
    std::string id;
    std::string name;
    std::vector<std::size_t> children; // indices into the node list
};

} // namespace

LibraryCategory::LibraryCategory(std::string id, std::string name, std::vector<LibraryCategory> children)
    : id_(std::move(id)), name_(std::move(name)) {
    if (!children.empty())
        children_ = std::make_shared<std::vector<LibraryCategory>>(std::move(children));
}

LibraryCategory::~LibraryCategory() {
    // Hand the sub-trees that only this node holds to a work list, so that releasing a deep tree
    // never recurses.
    std::vector<std::shared_ptr<std::vector<LibraryCategory>>> pending;
    if (children_ && children_.use_count() == 1)
        pending.push_back(std::move(children_));
    while (!pending.empty()) {
        auto list = std::move(pending.back());
        pending.pop_back();
        for (auto& node : *list)
            if (node.children_ && node.children_.use_count() == 1)
                pending.push_back(std::move(node.children_));
    }
}

std::vector<LibraryCategory> LibraryCategory::tree(const std::vector<std::string>& paths,
                                                   const std::string& prefix) {
    // Breadth first: each work item is a prefix with the paths that begin with it and the node
    // that receives the names found below it (none for the top level).
    struct Work {
        std::string prefix;
        std::vector<const std::string*> paths;
        std::optional<std::size_t> parent;
    };
    std::vector<PendingNode> nodes;
    std::vector<std::size_t> topLevel;
    std::vector<Work> work;
    Work first{prefix, {}, std::nullopt};
    for (const auto& path : paths)
        if (startsWith(path, prefix))
            first.paths.push_back(&path);
    work.push_back(std::move(first));
    for (std::size_t next = 0; next < work.size(); ++next) {
        Work item = std::move(work[next]);
        std::vector<std::string_view> names;
        for (const std::string* path : item.paths) {
            const auto name = firstComponent(std::string_view(*path).substr(item.prefix.size()));
            if (!name.empty())
                names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        for (const auto name : names) {
            const std::size_t index = nodes.size();
            std::string id = item.prefix + std::string(name);
            Work child{id + "/", {}, index};
            for (const std::string* path : item.paths)
                if (startsWith(*path, child.prefix))
                    child.paths.push_back(path);
            nodes.push_back(PendingNode{std::move(id), std::string(name), {}});
            (item.parent ? nodes[*item.parent].children : topLevel).push_back(index);
            if (!child.paths.empty())
                work.push_back(std::move(child));
        }
    }
    // Children always come after their parent, so building from the end finishes every sub-tree
    // before the node that holds it.
    std::vector<std::optional<LibraryCategory>> built(nodes.size());
    for (std::size_t i = nodes.size(); i-- > 0;) {
        std::vector<LibraryCategory> children;
        children.reserve(nodes[i].children.size());
        for (std::size_t child : nodes[i].children)
            children.push_back(std::move(*built[child]));
        built[i].emplace(std::move(nodes[i].id), std::move(nodes[i].name), std::move(children));
    }
    std::vector<LibraryCategory> result;
    result.reserve(topLevel.size());
    for (std::size_t index : topLevel)
        result.push_back(std::move(*built[index]));
    return result;
}

} // namespace library
