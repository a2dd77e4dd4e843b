// Common set-up of the log and console tests.
#ifndef PRINTK_FIXTURE_H
#define PRINTK_FIXTURE_H

#include <gtest/gtest.h>

#include "printk_host.h"

// The local clock the log reads (sched_clock), set by the tests.
extern uint64_t fake_clock_ns;

// No consoles, no command-line selection, default levels, an empty
// continuation buffer and nothing left to print.
class PrintkTest : public ::testing::Test {
protected:
	void SetUp() override;
	void TearDown() override;

	// The record at seq (fails the test when it is not held).
	kp_rec record(uint64_t seq);
	std::string list();
};

#endif
