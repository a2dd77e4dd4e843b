// The final release of a task in host tests whose tasks are the fixtures'
// own objects: nothing is freed, the release is only counted. Tests that
// link kernel/fork.cpp get the real release instead.
extern "C" {
int host_tasks_released;

void __put_task_struct(void *task)
{
	host_tasks_released++;
}
}
