// The in-memory tree behind the unpacker's VFS entry points: directories,
// regular files, symbolic links and special files, with hard links sharing
// one inode, path walks that follow symbolic links in the middle of a path
// (and at its end where asked), and a descriptor table.
#include "fake_vfs.h"

#include <cerrno>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fake_vfs_test.h"

namespace {

constexpr unsigned S_IFMT_ = 0170000, S_IFDIR_ = 0040000, S_IFREG_ = 0100000,
		   S_IFLNK_ = 0120000;

struct Node {
	unsigned mode = 0, uid = 0, gid = 0, rdev = 0, nlink = 1;
	long long atime = 0, mtime = 0;
	std::string data;
	std::map<std::string, std::shared_ptr<Node>> children;
	bool is_dir() const { return (mode & S_IFMT_) == S_IFDIR_; }
	bool is_link() const { return (mode & S_IFMT_) == S_IFLNK_; }
};

struct Open {
	std::shared_ptr<Node> node;
	size_t pos = 0;
};

std::shared_ptr<Node> root;
std::vector<std::unique_ptr<Open>> fds;
std::vector<long> injected;

std::shared_ptr<Node> make_root()
{
	auto n = std::make_shared<Node>();
	n->mode = S_IFDIR_ | 0755;
	return n;
}

std::vector<std::string> split(const std::string &path)
{
	std::vector<std::string> parts;
	std::stringstream ss(path);
	std::string part;
	while (std::getline(ss, part, '/'))
		if (!part.empty() && part != ".")
			parts.push_back(part);
	return parts;
}

// The directory a path's last component lives in, and that component.
struct Where {
	int err = 0;
	std::shared_ptr<Node> dir;
	std::string name;
};

int walk(const std::string &path, bool follow_last, std::shared_ptr<Node> &out, int depth);

// Resolves every component but the last, following symbolic links.
Where parent_of(const std::string &path, int depth = 0)
{
	Where w;
	std::vector<std::string> parts = split(path);
	std::vector<std::shared_ptr<Node>> stack{root};
	if (parts.empty()) {
		w.err = -EEXIST;
		return w;
	}
	for (size_t i = 0; i + 1 < parts.size(); i++) {
		const std::string &p = parts[i];
		if (p == "..") {
			if (stack.size() > 1)
				stack.pop_back();
			continue;
		}
		auto &kids = stack.back()->children;
		auto it = kids.find(p);
		if (it == kids.end()) {
			w.err = -ENOENT;
			return w;
		}
		std::shared_ptr<Node> n = it->second;
		if (n->is_link()) {
			if (depth >= 8) {
				w.err = -ELOOP;
				return w;
			}
			// Walk the target from the link's directory.
			std::string dirpath;
			for (size_t k = 0; k < i; k++)
				dirpath += parts[k] + "/";
			std::string target = n->data[0] == '/' ? n->data : dirpath + n->data;
			int err = walk(target, true, n, depth + 1);
			if (err) {
				w.err = err;
				return w;
			}
		}
		if (!n->is_dir()) {
			w.err = -ENOTDIR;
			return w;
		}
		stack.push_back(n);
	}
	w.dir = stack.back();
	w.name = parts.back();
	if (w.name == "..") {
		w.err = -EEXIST;
	}
	return w;
}

int walk(const std::string &path, bool follow_last, std::shared_ptr<Node> &out, int depth)
{
	if (split(path).empty()) {
		out = root;
		return 0;
	}
	Where w = parent_of(path, depth);
	if (w.err)
		return w.err;
	auto it = w.dir->children.find(w.name);
	if (it == w.dir->children.end())
		return -ENOENT;
	std::shared_ptr<Node> n = it->second;
	if (follow_last && n->is_link()) {
		if (depth >= 8)
			return -ELOOP;
		std::string dirpath = path.substr(0, path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
		std::string target = n->data[0] == '/' ? n->data : dirpath + n->data;
		return walk(target, true, out, depth + 1);
	}
	out = n;
	return 0;
}

int create(const char *name, unsigned mode, std::shared_ptr<Node> *made = nullptr)
{
	Where w = parent_of(name);
	if (w.err)
		return w.err;
	if (w.dir->children.count(w.name))
		return -EEXIST;
	auto n = std::make_shared<Node>();
	n->mode = mode;
	w.dir->children[w.name] = n;
	if (made)
		*made = n;
	return 0;
}

Open *fd_of(int fd)
{
	if (fd < 0 || fd >= (int)fds.size() || !fds[fd])
		return nullptr;
	return fds[fd].get();
}

} // namespace

extern "C" {

int fakefs_open(const char *name, int create_it, int trunc, int nofollow, unsigned mode)
{
	std::shared_ptr<Node> n;
	Where w = parent_of(name);
	if (w.err)
		return w.err;
	auto it = w.dir->children.find(w.name);
	if (it == w.dir->children.end()) {
		if (!create_it)
			return -ENOENT;
		int err = create(name, S_IFREG_ | (mode & 07777), &n);
		if (err)
			return err;
	} else {
		n = it->second;
		if (n->is_link()) {
			if (nofollow)
				return -ELOOP;
			int err = walk(name, true, n, 0);
			if (err == -ENOENT && create_it) {
				// A dangling link: the file is created where it points.
				std::string dirpath = std::string(name).substr(0, std::string(name).rfind('/') + 1);
				std::string target = n->data[0] == '/' ? n->data : dirpath + n->data;
				err = create(target.c_str(), S_IFREG_ | (mode & 07777), &n);
			}
			if (err)
				return err;
		}
		if (n->is_dir())
			return -EISDIR;
		if (trunc)
			n->data.clear();
	}
	auto o = std::make_unique<Open>();
	o->node = n;
	for (size_t i = 0; i < fds.size(); i++) {
		if (!fds[i]) {
			fds[i] = std::move(o);
			return i;
		}
	}
	fds.push_back(std::move(o));
	return fds.size() - 1;
}

int fakefs_mkdir(const char *name, unsigned mode)
{
	return create(name, S_IFDIR_ | (mode & 07777));
}

int fakefs_mknod(const char *name, unsigned mode, unsigned rdev)
{
	std::shared_ptr<Node> n;
	if ((mode & S_IFMT_) == S_IFDIR_)
		return -EPERM;
	int err = create(name, mode, &n);
	if (!err)
		n->rdev = rdev;
	return err;
}

int fakefs_symlink(const char *target, const char *name)
{
	std::shared_ptr<Node> n;
	int err = create(name, S_IFLNK_ | 0777, &n);
	if (!err)
		n->data = target;
	return err;
}

int fakefs_link(const char *oldname, const char *newname, int follow)
{
	std::shared_ptr<Node> old;
	int err = walk(oldname, follow, old, 0);
	if (err)
		return err;
	if (old->is_dir())
		return -EPERM;
	Where w = parent_of(newname);
	if (w.err)
		return w.err;
	if (w.dir->children.count(w.name))
		return -EEXIST;
	w.dir->children[w.name] = old;
	old->nlink++;
	return 0;
}

static int remove_entry(const char *name, bool dir)
{
	Where w = parent_of(name);
	if (w.err)
		return w.err;
	auto it = w.dir->children.find(w.name);
	if (it == w.dir->children.end())
		return -ENOENT;
	if (dir && !it->second->is_dir())
		return -ENOTDIR;
	if (!dir && it->second->is_dir())
		return -EISDIR;
	if (dir && !it->second->children.empty())
		return -ENOTEMPTY;
	it->second->nlink--;
	w.dir->children.erase(it);
	return 0;
}

int fakefs_rmdir(const char *name) { return remove_entry(name, true); }
int fakefs_unlink(const char *name) { return remove_entry(name, false); }

int fakefs_chown(const char *name, unsigned uid, unsigned gid, int follow)
{
	std::shared_ptr<Node> n;
	int err = walk(name, follow, n, 0);
	if (!err) {
		n->uid = uid;
		n->gid = gid;
	}
	return err;
}

int fakefs_chmod(const char *name, unsigned mode)
{
	std::shared_ptr<Node> n;
	int err = walk(name, true, n, 0);
	if (!err)
		n->mode = (n->mode & S_IFMT_) | (mode & 07777);
	return err;
}

int fakefs_utimes(const char *name, long long atime, long long mtime, int follow)
{
	std::shared_ptr<Node> n;
	int err = walk(name, follow, n, 0);
	if (!err) {
		n->atime = atime;
		n->mtime = mtime;
	}
	return err;
}

int fakefs_stat(const char *name, int follow, struct fakefs_attr *attr)
{
	std::shared_ptr<Node> n;
	int err = walk(name, follow, n, 0);
	if (err)
		return err;
	attr->mode = n->mode;
	attr->nlink = n->nlink;
	attr->uid = n->uid;
	attr->gid = n->gid;
	attr->rdev = n->rdev;
	attr->size = n->data.size();
	attr->mtime = n->mtime;
	return 0;
}

int fakefs_fchown(int fd, unsigned uid, unsigned gid)
{
	Open *o = fd_of(fd);
	if (!o)
		return -EBADF;
	o->node->uid = uid;
	o->node->gid = gid;
	return 0;
}

int fakefs_fchmod(int fd, unsigned mode)
{
	Open *o = fd_of(fd);
	if (!o)
		return -EBADF;
	o->node->mode = (o->node->mode & S_IFMT_) | (mode & 07777);
	return 0;
}

int fakefs_ftruncate(int fd, long long len)
{
	Open *o = fd_of(fd);
	if (!o)
		return -EBADF;
	if (len < 0)
		return -EINVAL;
	o->node->data.resize(len);
	return 0;
}

long fakefs_write(int fd, const char *buf, unsigned long n)
{
	Open *o = fd_of(fd);
	if (!o)
		return -EBADF;
	if (!injected.empty()) {
		long r = injected.front();
		injected.erase(injected.begin());
		if (r < 0)
			return r;
		if ((unsigned long)r < n)
			n = r;
	}
	std::string &d = o->node->data;
	if (d.size() < o->pos + n)
		d.resize(o->pos + n);
	d.replace(o->pos, n, buf, n);
	o->pos += n;
	return n;
}

int fakefs_close(int fd)
{
	if (!fd_of(fd))
		return -EBADF;
	fds[fd].reset();
	return 0;
}

} // extern "C"

namespace fakefs {

void reset()
{
	root = make_root();
	fds.clear();
	injected.clear();
}

Info stat(const std::string &path)
{
	Info info;
	std::shared_ptr<Node> n;
	if (!root || walk(path, false, n, 0))
		return info;
	info.exists = true;
	info.mode = n->mode;
	info.nlink = n->nlink;
	info.uid = n->uid;
	info.gid = n->gid;
	info.rdev = n->rdev;
	info.mtime = n->mtime;
	info.data = n->data;
	info.inode = n.get();
	return info;
}

std::vector<std::string> list(const std::string &dir)
{
	std::vector<std::string> names;
	std::shared_ptr<Node> n;
	if (walk(dir, true, n, 0) == 0)
		for (auto &kid : n->children)
			names.push_back(kid.first);
	return names;
}

void put_file(const std::string &path, const std::string &data)
{
	std::shared_ptr<Node> n;
	if (create(path.c_str(), S_IFREG_ | 0644, &n) == 0)
		n->data = data;
}

void inject_writes(const std::vector<long> &results)
{
	injected = results;
}

int open_files()
{
	int n = 0;
	for (auto &o : fds)
		n += o != nullptr;
	return n;
}

} // namespace fakefs
