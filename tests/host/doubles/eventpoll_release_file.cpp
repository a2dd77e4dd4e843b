// Event-poll clean-up at a file's last close, for host tests without event
// poll: no set watches any file there, so reaching this is a test fault.
#include <cstdio>
#include <cstdlib>

extern "C" {
void eventpoll_release_file(void *file)
{
	std::fprintf(stderr, "eventpoll_release_file: no event poll in this test\n");
	std::abort();
}
}
