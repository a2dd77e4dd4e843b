#include <norva/binfmts.h>
#include <norva/errno.h>
extern "C" int do_execve(struct filename *, const char __user *const __user *, const char __user *const __user *) { return -ENOSYS; }
