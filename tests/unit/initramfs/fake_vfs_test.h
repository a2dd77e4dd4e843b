// What the unpacker's tests see of the in-memory tree behind the VFS entry points.
#ifndef INITRAMFS_FAKE_VFS_TEST_H
#define INITRAMFS_FAKE_VFS_TEST_H

#include <string>
#include <vector>

namespace fakefs {

struct Info {
	bool exists = false;
	unsigned mode = 0, nlink = 0, uid = 0, gid = 0, rdev = 0;
	long long mtime = 0;
	std::string data;	// a regular file's contents or a symbolic link's target
	const void *inode = nullptr;
};

// An empty root, no open files, no injected write results.
void reset();
// The object at path, not following a final symbolic link.
Info stat(const std::string &path);
// The names in a directory, sorted.
std::vector<std::string> list(const std::string &dir);
// Creates a regular file (its directory must exist).
void put_file(const std::string &path, const std::string &data);
// The next writes return these results in turn (negative errno, or a byte
// count to accept at most) before writes behave normally again.
void inject_writes(const std::vector<long> &results);
// Descriptors open now.
int open_files();

} // namespace fakefs

#endif
