#include "archive.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "initramfs_api.h"

namespace {

void hex8(std::string &out, unsigned v)
{
	char buf[9];
	std::snprintf(buf, sizeof(buf), "%08X", v);
	out += buf;
}

void pad4(std::string &out)
{
	while (out.size() % 4)
		out += '\0';
}

} // namespace

Newc &Newc::add(const Member &m)
{
	unsigned namesize = m.namesize ? m.namesize : m.name.size() + 1;
	out += "070701";
	unsigned fields[13] = {m.ino ? m.ino : next_ino++, m.mode, m.uid, m.gid, m.nlink, m.mtime,
			       (unsigned)m.data.size(), 0, 0, m.rmajor, m.rminor, namesize, 0};
	for (unsigned f : fields)
		hex8(out, f);
	std::string name = m.name;
	if (m.namesize)
		name.resize(m.namesize, 'x');
	else
		name += '\0';
	out += name;
	pad4(out);
	out += m.data;
	pad4(out);
	return *this;
}

Newc &Newc::file(const std::string &name, const std::string &data, unsigned mode)
{
	Member m;
	m.name = name;
	m.data = data;
	m.mode = mode;
	return add(m);
}

Newc &Newc::dir(const std::string &name, unsigned mode, unsigned mtime)
{
	Member m;
	m.name = name;
	m.mode = mode;
	m.nlink = 2;
	m.mtime = mtime;
	return add(m);
}

Newc &Newc::symlink(const std::string &name, const std::string &target)
{
	Member m;
	m.name = name;
	m.mode = 0120777;
	m.data = target;
	return add(m);
}

std::string Newc::bytes(bool trailer) const
{
	std::string s = out;
	if (trailer) {
		Newc t;
		Member m;
		m.name = "TRAILER!!!";
		m.mode = 0;
		m.ino = 0;
		t.add(m);
		s += t.out;
	}
	return s;
}

std::string fixture(const std::string &name)
{
	std::ifstream f(std::string(IRF_FIXTURES) + "/" + name, std::ios::binary);
	if (!f)
		throw std::runtime_error("missing fixture " + name);
	std::stringstream ss;
	ss << f.rdbuf();
	return ss.str();
}

std::string unpack(std::string buf)
{
	char *msg = unpack_to_rootfs(buf.data(), buf.size());
	return msg ? msg : "";
}
