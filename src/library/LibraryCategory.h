#pragma once

#include <memory>
#include <string>
#include <vector>

namespace library {

// One node of the browse category tree: the full path as its id, the last component as its name,
// and the sub-categories (none for a leaf, never an empty list). Children are shared between
// copies and released without recursion, so a tree as deep as a category path can be copied and
// destroyed safely.
class LibraryCategory {
  public:
    LibraryCategory(std::string id, std::string name, std::vector<LibraryCategory> children);
    LibraryCategory(const LibraryCategory&) = default;
    LibraryCategory(LibraryCategory&&) noexcept = default;
    LibraryCategory& operator=(const LibraryCategory&) = default;
    LibraryCategory& operator=(LibraryCategory&&) noexcept = default;
    ~LibraryCategory();

    const std::string& id() const { return id_; }
    const std::string& name() const { return name_; }
    // The sub-categories, sorted by name; nullptr for a leaf.
    const std::vector<LibraryCategory>* children() const { return children_.get(); }

    // The nodes directly below `prefix` for these category paths, with their sub-trees. Built
    // level by level with a work list, not by recursion.
    static std::vector<LibraryCategory> tree(const std::vector<std::string>& paths,
                                             const std::string& prefix);

  private:
    std::string id_;
    std::string name_;
    std::shared_ptr<std::vector<LibraryCategory>> children_;
};

} // namespace library
