// The pipe-size fcntl commands, for host tests without pipes: no file
// there is a pipe, so each gets the answer for another kind (-EBADF).
extern "C" {
long pipe_fcntl(void *file, unsigned int cmd, unsigned long arg) { return -9; }
}
