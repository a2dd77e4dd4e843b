// Creating and releasing user namespaces for host tests whose kernel
// objects do not include that code: only the initial namespace exists, so
// no new one can be made (-EINVAL) and none is ever released. Tests that
// link kernel/user_namespace_create.cpp get the real ones.
extern "C" {
int create_user_ns(void *new_cred) { return -22; }

int unshare_userns(unsigned long unshare_flags, void **new_cred)
{
	return (unshare_flags & 0x10000000UL /* CLONE_NEWUSER */) ? -22 : 0;
}

void __put_user_ns(void *ns) {}
}
