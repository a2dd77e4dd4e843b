// Task dumps: the state letter, the line of one task with its real
// parent and its stack, the walk of the task list with a state filter,
// and the running clock.
#include <gtest/gtest.h>

#include <string>

#include "host.h"
#include "sched_host.h"
#include "switches_kside.h"

namespace {

// The task line without its log-level and continuation markers.
std::string line_of(const std::string &log, const char *comm)
{
	size_t at = log.find(comm);
	if (at == std::string::npos)
		return "";
	std::string line = log.substr(at, log.find('\n', at) - at + 1);
	for (size_t m; (m = line.find("\x01" "c")) != std::string::npos;)
		line.erase(m, 2);
	return line;
}

class Dumps : public ::testing::Test {
protected:
	void SetUp() override
	{
		fx_boot(1);
		st_tasks_reset();
		st_stacks_shown = 0;
		st_last_stack = nullptr;
		host_log_clear();
	}
	void TearDown() override { st_tasks_reset(); }
};

TEST_F(Dumps, StateLetters)
{
	const struct {
		long state;
		int exit_state;
		char letter;
	} rows[] = {
		{0, 0, 'R'},     {0x1, 0, 'S'},     {0x2, 0, 'D'},   {0x4, 0, 'T'},
		{0x8, 0, 't'},   {0x40, 0, 'P'},    {0x402, 0, 'I'}, {0x102, 0, 'D'},
		{0x80, 0, 'R'},  {0x80, 0x10, 'X'}, {0, 0x20, 'Z'},  {0x1, 0x20, 'Z'},
		{0x400, 0, 'R'}, {0x403, 0, 'D'},
	};
	for (const auto &r : rows) {
		fx_make_sleeper(1, 0, r.state);
		st_task_listed(fx_task(1), "t", 10, fx_task(0), r.state, r.exit_state, true);
		st_tasks_reset();
		EXPECT_EQ(st_state_char(fx_task(1)), r.letter)
			<< std::hex << r.state << " exit " << r.exit_state;
	}
}

TEST_F(Dumps, TaskLineNamesTheRealParentAndShowsTheStack)
{
	fx_make_sleeper(1, 0, ST_DEEP);
	fx_make_sleeper(2, 0, ST_SLEEP);
	st_task_listed(fx_task(1), "kthreadd", 2, fx_task(0), ST_SLEEP, 0, true);
	st_task_listed(fx_task(2), "worker", 17, fx_task(1), ST_DEEP, 0, true);
	st_task_set_flags(fx_task(2), 0x6);
	sched_show_task(fx_task(2));
	EXPECT_EQ(line_of(host_log(), "worker"),
		  "worker          D    0    17      2 0x00000006\n");
	EXPECT_EQ(st_stacks_shown, 1);
	EXPECT_EQ(st_last_stack, fx_task(2));

	// Once its PID is detached, the task's parent is no longer reported.
	host_log_clear();
	st_tasks_reset();
	st_task_listed(fx_task(2), "reaped", 18, fx_task(1), 0x80, 0x20, false);
	sched_show_task(fx_task(2));
	EXPECT_EQ(line_of(host_log(), "reaped"), "reaped          Z    0    18      0 0x00000006\n");
}

TEST_F(Dumps, RunningTaskLine)
{
	fx_make_sleeper(1, 0, ST_RUN);
	st_task_listed(fx_task(1), "spinner", 5, fx_task(0), ST_RUN, 0, true);
	st_task_set_flags(fx_task(1), 0);
	sched_show_task(fx_task(1));
	EXPECT_EQ(line_of(host_log(), "spinner"),
		  "spinner         R  running task        0     5      0 0x00000000\n");
}

TEST_F(Dumps, StateFilterSelectsTasks)
{
	const struct {
		const char *comm;
		long state;
	} tasks[] = {
		{"runner", ST_RUN}, {"sleeper", ST_SLEEP}, {"blocked", ST_DEEP},
		{"idler", 0x402},   {"killable", 0x102},   {"stopped", ST_STOPPED},
	};
	const struct {
		unsigned long filter;
		const char *shown;
	} rows[] = {
		{0, "runner sleeper blocked idler killable stopped "},
		{ST_DEEP, "blocked killable "}, // not the idle kernel thread
		{ST_SLEEP, "sleeper "},
		{ST_DEEP | ST_SLEEP, "sleeper blocked idler killable "},
		{0x400, "idler "},
		{ST_STOPPED, "stopped "},
	};
	for (const auto &r : rows) {
		st_tasks_reset();
		for (int i = 0; i < 6; i++) {
			fx_make_sleeper(i + 1, 0, tasks[i].state);
			st_task_listed(fx_task(i + 1), tasks[i].comm, 10 + i, fx_task(0), tasks[i].state, 0,
				       true);
		}
		host_log_clear();
		st_stacks_shown = 0;
		show_state_filter(r.filter);
		const std::string &log = host_log();
		EXPECT_NE(log.find("  task                PC stack   pid father\n"), std::string::npos);
		std::string shown;
		int count = 0;
		for (const auto &t : tasks)
			if (log.find(std::string(t.comm) + " ") != std::string::npos) {
				shown += std::string(t.comm) + " ";
				count++;
			}
		EXPECT_EQ(shown, r.shown) << "filter " << std::hex << r.filter;
		EXPECT_EQ(st_stacks_shown, count);
	}
}

TEST_F(Dumps, RunningClockIsTheSchedulerClock)
{
	for (unsigned long long t : {1000000ULL, 5000000000ULL, 0x123456789abULL}) {
		fx_clock = t;
		EXPECT_EQ(running_clock(), t);
	}
}

} // namespace
