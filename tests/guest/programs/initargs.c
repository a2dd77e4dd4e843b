/*
 * Run as the first program: prints its arguments and environment as the
 * kernel handed them over, whether descriptors 0-2 are open, and powers
 * the machine off (process 1 must not exit).
 */
#include <fcntl.h>
#include <stdio.h>
#include <sys/reboot.h>
#include <unistd.h>

extern char **environ;

int main(int argc, char **argv)
{
	for (int i = 0; i < argc; i++)
		printf("initargs: argv[%d] = %s\n", i, argv[i]);
	for (int i = 0; environ[i]; i++)
		printf("initargs: envp[%d] = %s\n", i, environ[i]);
	printf("initargs: pid %d, descriptors 0 1 2 %s\n", getpid(),
	       fcntl(0, F_GETFD) >= 0 && fcntl(1, F_GETFD) >= 0 && fcntl(2, F_GETFD) >= 0 ? "open" : "closed");
	fflush(stdout);
	sync();
	reboot(RB_POWER_OFF);
	return 1;
}
