// SPDX-License-Identifier: GPL-2.0
/* Stand-ins for the attribute operations until they are built: each is replaced by the real one. */
#include <norva/fs.h>
#include <norva/stat.h>

extern "C" {
int setattr_prepare(struct dentry *, struct iattr *) { return -ENOSYS; }
void setattr_copy(struct inode *, const struct iattr *) {}
void generic_fillattr(struct inode *, struct kstat *) {}
}
