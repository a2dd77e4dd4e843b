// Change notification for host tests whose kernel objects do not include
// the notification core: nothing is watched, so every event goes nowhere
// and removals find no marks. Tests that link that code get the real one.
extern "C" {
int fsnotify(void *to_tell, unsigned int mask, const void *data, int data_is, const void *name,
	     unsigned int cookie)
{
	return 0;
}
int __fsnotify_parent(const void *path, void *dentry, unsigned int mask) { return 0; }
unsigned int fsnotify_get_cookie(void) { return 0; }
void __fsnotify_inode_delete(void *inode) {}
void __fsnotify_vfsmount_delete(void *mnt) {}
void fsnotify_unmount_inodes(void *sb) {}
bool fsnotify_inode_watches_children(void *inode) { return false; }
}
