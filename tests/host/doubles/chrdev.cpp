// Character devices for host tests whose file systems make none: the
// table is empty, and an inode or file never holds a device to release.
struct inode;
struct file;
struct cdev;
extern "C" {
__attribute__((weak)) void chrdev_init(void) {}
__attribute__((weak)) void cd_forget(struct inode *inode) {}
__attribute__((weak)) void cdev_put(struct cdev *p) {}
}
