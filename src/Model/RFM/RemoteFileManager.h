#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "Model/Engine/TessarineBytes.h"
#include "Model/RFM/RFMPathDescriptor.h"
#include "Model/RFM/RemoteFileManagerHost.h"

// The remote file manager of one guest connection: the sub-operations of operation 0xD6, which
// let the guest's OS-9 create, open, read, write, list and delete files and folders below the
// host's root folder. It keeps the guest's open paths, the current folders of the guest's
// processes and the synthetic LSNs it handed out; it reaches its host only through
// RemoteFileManagerHost.
class RemoteFileManager {
  public:
    explicit RemoteFileManager(std::unique_ptr<RemoteFileManagerHost> host);
    RemoteFileManager(const RemoteFileManager&) = delete;
    RemoteFileManager& operator=(const RemoteFileManager&) = delete;

    // Operation 0xD6 after its two bytes [0xD6, subOperation]: installs the step that takes the
    // sub-operation's frame, or ends the operation when the sub-operation is unknown. Returns the
    // two bytes consumed.
    int dispatch(std::uint8_t subOperation);

    // Closes every host file and forgets the session: open paths, current folders, LSNs.
    void resetRFMState();

    // The file-descriptor sector that a disk read of a remote-file LSN answers with (256 bytes),
    // or nothing when the LSN was never handed out.
    std::optional<Bytes> rfmFileDescriptorSector(std::int64_t lsn) const;

    // Whether this process may read or write a host path; replaced in tests run as root.
    void setAccessCheck(RFMPathDescriptor::AccessCheck check) { rfmAccessCheck_ = std::move(check); }

  private:
    // The header of the name operations: [path number, process id, parent process id, mode].
    struct NameRequest {
        std::int64_t pathNumber = 0;
        std::int64_t processID = 0;
        std::int64_t parentProcessID = 0;
        std::int64_t mode = 0;
    };
    using NameStep = std::function<int(ByteView data, const NameRequest& request)>;
    // Make-directory and delete on a resolved path below the root; a status byte.
    using ItemOperation = std::uint8_t (*)(const std::string& rootPath, const std::string& resolved);

    // ---- Operations (RemoteFileManager.cpp) ----
    int OPRFMCREATE(ByteView data) { return rfmOpen(data, true); }
    int OPRFMOPEN(ByteView data) { return rfmOpen(data, false); }
    int rfmOpen(ByteView data, bool shouldCreate);
    int OPRFMGETPATH(ByteView data, std::int64_t pathNumber, bool shouldCreate);
    int OPRFMSEEK(ByteView data);
    int OPRFMREAD(ByteView data) { return rfmReadOperation(data, false); }
    int OPRFMREADLN(ByteView data) { return rfmReadOperation(data, true); }
    int OPRFMWRITE(ByteView data) { return rfmWriteOperation(data, false); }
    int OPRFMWRITLN(ByteView data) { return rfmWriteOperation(data, true); }
    int OPRFMGETSTT(ByteView data);
    int OPRFMSETSTT(ByteView data);
    int OPRFMCLOSE(ByteView data);
    int rfmReadOperation(ByteView data, bool line);
    int rfmWriteOperation(ByteView data, bool translateCR);
    // Stores a new descriptor under the request's path number, closing the one it replaces.
    void rfmStoreDescriptor(const NameRequest& request);
    // The name steps: the guest name ends at the first CR; a name that grows past its limit
    // without one is answered 216 and skipped.
    int rfmNameStep(ByteView data, std::size_t nameStart, const std::function<void(const std::string&)>& work,
                    const std::function<void()>& whenTooLong);
    int rfmSkipToCarriageReturn(ByteView data);
    void rfmFinishOpen(std::int64_t pathNumber, bool shouldCreate, const std::string& name);
    // A remote-file log line: into the activity log and onto standard output.
    void rfmLog(const std::string& line);
    void reply(std::initializer_list<std::uint8_t> data) { host_.reply(ByteView(data.begin(), data.size())); }

    // ---- Name space (RemoteFileManager+NameSpace.cpp) ----
    std::string resolveRFMPathname(const std::string& name, std::int64_t processID,
                                   std::int64_t parentProcessID, bool isExec) const;
    std::int64_t lsnForPath(const std::string& hostPath);
    Bytes synthesizeDirectoryEntries(const RFMPathDescriptor& descriptor);
    int OPRFMMAKDIR(ByteView data);
    int OPRFMCHGDIR(ByteView data, bool contextReply);
    int OPRFMDELETE(ByteView data);
    // The header step shared by make-directory, change-directory and delete: reads the header
    // and installs the name step.
    int rfmNameHeader(ByteView data, NameStep nameStep);
    int OPRFMGETMKDIRPATH(ByteView data, const NameRequest& request);
    int OPRFMGETDELETEPATH(ByteView data, const NameRequest& request);
    int OPRFMGETCHGDIRPATH(ByteView data, const NameRequest& request, bool contextReply);
    void rfmFinishItemOperation(const NameRequest& request, const std::string& name, const char* operation,
                                ItemOperation apply);
    void rfmFinishChangeDirectory(const NameRequest& request, bool contextReply, const std::string& name);
    int rfmContextPath(ByteView data, std::uint8_t operation);
    int OPRFMGETSSFD(ByteView data, std::int64_t pathNumber);
    int OPRFMGETSSFDINF(ByteView data);

    std::unique_ptr<RemoteFileManagerHost> hostPort_;
    RemoteFileManagerHost& host_;
    // The guest's open paths by path number; each descriptor owns its host file.
    std::map<std::int64_t, RFMPathDescriptor> rfmPaths_;
    // The current data and execution folder of each guest process, root-relative (/H/work).
    std::map<std::int64_t, std::string> rfmCurrentDir_;
    std::map<std::int64_t, std::string> rfmCurrentExecDir_;
    // The synthetic LSNs handed out, both ways, and the next one.
    static constexpr std::int64_t firstLSN = 0x600000;
    std::map<std::string, std::int64_t> rfmLSNByPath_;
    std::map<std::int64_t, std::string> rfmLSNToPath_;
    std::int64_t rfmLSNCounter_ = firstLSN;
    RFMPathDescriptor::AccessCheck rfmAccessCheck_ = RFMPathDescriptor::systemAccessCheck();
};
