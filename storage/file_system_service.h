#pragma once
// What the frame asks of the file system manager: one update per frame.
// The manager installs itself here; until then an idle one answers.
class IFileSystemService {
public:
    virtual ~IFileSystemService() = default;
    virtual void Update() = 0;
};

namespace FileSystemService {
IFileSystemService& Get();
// Null puts the idle service back.
void Set(IFileSystemService* service);
// True while a service other than the idle one is installed.
bool IsInstalled();
}  // namespace FileSystemService
