/* The kit's sample: formatted output from a second thread, then from main. */
#include <pthread.h>
#include <stdio.h>

static void *greet(void *who)
{
	printf("hello from %s\n", (const char *)who);
	return NULL;
}

int main(int argc, char **argv)
{
	pthread_t t;
	if (pthread_create(&t, NULL, greet, "a thread") || pthread_join(t, NULL))
		return 1;
	printf("hello from %s with %d arguments\n", argv[0], argc - 1);
	return argc > 1 ? 3 : 0;
}
