// A fresh memfs instance per test, and a fresh descriptor table.
#ifndef VFS_FIXTURE_H
#define VFS_FIXTURE_H

#include <gtest/gtest.h>

#include "vfs_host.h"

class Vfs : public ::testing::Test {
protected:
	dentry *root = nullptr;

	void SetUp() override
	{
		vfx_boot();
		vfx_set_nr_open(1024 * 1024);
		vfx_files_reset(1024);
		root = vfx_mount(false);
		ASSERT_NE(root, nullptr);
	}

	void TearDown() override
	{
		vfx_files_reset(1024);
		vfx_flush_fput();
		if (root)
			vfx_umount(root);
	}
};

#endif
