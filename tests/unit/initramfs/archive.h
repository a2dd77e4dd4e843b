// Hand-made newc archives and the fixtures the real tools made, for the
// unpacker's and the decoders' tests.
#ifndef INITRAMFS_ARCHIVE_H
#define INITRAMFS_ARCHIVE_H

#include <string>

struct Member {
	std::string name;
	unsigned mode = 0100644;
	std::string data;
	unsigned ino = 0, nlink = 1, mtime = 0, uid = 0, gid = 0;
	unsigned rmajor = 0, rminor = 0;
	// The name size field, when not name.size() + 1 (the name is then
	// written as given, padded with 'x' up to this size).
	unsigned namesize = 0;
};

// A newc archive: each member, then (unless trailer is false) the trailer.
class Newc {
public:
	Newc &add(const Member &m);
	Newc &file(const std::string &name, const std::string &data, unsigned mode = 0100644);
	Newc &dir(const std::string &name, unsigned mode = 040755, unsigned mtime = 0);
	Newc &symlink(const std::string &name, const std::string &target);
	std::string bytes(bool trailer = true) const;

private:
	std::string out;
	unsigned next_ino = 100;
};

// A fixture file made by make_fixtures.sh.
std::string fixture(const std::string &name);

// Unpacks buf into the in-memory tree; the error text, or "" on success.
std::string unpack(std::string buf);

#endif
