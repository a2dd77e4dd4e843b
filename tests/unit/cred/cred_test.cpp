// Credentials: copy-on-write records (a prepared copy is private until
// committed, the old record goes only after a grace period), the rules of
// commit_creds, override/revert, which children share their parent's
// record, and the capability calls on top of them (capget/capset
// versions, capable, the capability prctl options, set*id fix-ups).
#include <gtest/gtest.h>

#include <cerrno>

#include "cred_view.h"

namespace {

constexpr unsigned kFull0 = 0xffffffffu, kFull1 = 0x3f;
constexpr unsigned kCloneThread = 0x10000;
constexpr int kCapNetRaw = 13, kCapSysAdmin = 21, kCapSetpcap = 8;

cv_creds root_creds()
{
	return cv_creds{0, 0, 0, 0, 0, 0, 0, {0, 0}, {kFull0, kFull1}, {kFull0, kFull1}, {kFull0, kFull1}, {0, 0}};
}

cv_creds user_creds(unsigned uid)
{
	return cv_creds{uid, uid, uid, uid, uid, uid, 0, {0, 0}, {0, 0}, {0, 0}, {kFull0, kFull1}, {0, 0}};
}

class Cred : public ::testing::Test {
protected:
	void SetUp() override
	{
		cv_boot();
		cv_set_current(&start);
		host_rcu_grace_period();
	}
	cv_creds start = root_creds();
};

TEST_F(Cred, PreparedCopyIsPrivateUntilCommittedAndTheOldRecordOutlivesReaders)
{
	const void *old = cv_cred();
	const void *n = cv_prepare();

	ASSERT_NE(n, nullptr);
	EXPECT_NE(n, old);
	cv_prepare_set_euid(n, 1000);
	cv_creds now;
	cv_get_current(&now);
	EXPECT_EQ(now.euid, 0u) << "a prepared copy changed the live record";

	long live_before = host_kmalloc_live();
	EXPECT_EQ(cv_commit(n), 0);
	EXPECT_EQ(cv_cred(), n);
	EXPECT_EQ(cv_real_cred(), n);
	EXPECT_EQ(cv_usage(n), 2) << "one reference for each pointer";
	/* The old record is unreferenced but readers under RCU may still hold it. */
	EXPECT_EQ(host_kmalloc_live(), live_before);
	host_rcu_grace_period();
	EXPECT_EQ(host_kmalloc_live(), live_before - 1);
}

TEST_F(Cred, AbortedCopyIsFreedOnlyAfterAGracePeriod)
{
	long live_before = host_kmalloc_live();
	const void *n = cv_prepare();

	cv_abort(n);
	EXPECT_EQ(host_kmalloc_live(), live_before + 1);
	host_rcu_grace_period();
	EXPECT_EQ(host_kmalloc_live(), live_before);
}

TEST_F(Cred, CommitOfAnIdentityChangeMakesMemoryUndumpableAndClearsTheParentDeathSignal)
{
	struct Row {
		bool change_euid;
		bool has_mm;
		int dumpable; /* -1: untouched */
		int pdeath;
	} rows[] = {
		{true, true, 0, 0},
		{true, false, -1, 0},
		{false, true, -1, 15},
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(testing::Message() << "change " << r.change_euid << " mm " << r.has_mm);
		cv_set_current(&start);
		cv_give_mm(r.has_mm);
		cv_set_pdeath_signal(15);
		const void *n = cv_prepare();
		if (r.change_euid)
			cv_prepare_set_euid(n, 1000);
		cv_commit(n);
		EXPECT_EQ(cv_last_dumpable(), r.dumpable);
		EXPECT_EQ(cv_pdeath_signal(), r.pdeath);
	}
	cv_give_mm(0);
}

TEST_F(Cred, OverrideChangesOnlyTheSubjectiveRecordUntilReverted)
{
	const void *mine = cv_cred();
	const void *other = cv_prepare();
	int usage = cv_usage(other);

	const void *old = cv_override(other);
	EXPECT_EQ(old, mine);
	EXPECT_EQ(cv_cred(), other);
	EXPECT_EQ(cv_real_cred(), mine);
	EXPECT_EQ(cv_usage(other), usage + 1);
	cv_revert(old);
	EXPECT_EQ(cv_cred(), mine);
	EXPECT_EQ(cv_usage(other), usage);
	cv_abort(other);
}

TEST_F(Cred, OnlyAThreadOfAParentWithoutThreadKeyringSharesTheRecord)
{
	struct Row {
		unsigned long flags;
		int keyring;
		int shares;
	} rows[] = {
		{kCloneThread, 0, 1},
		{kCloneThread, 1, 0},
		{0, 0, 0},
		{0, 1, 0},
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(testing::Message() << "flags " << r.flags << " keyring " << r.keyring);
		EXPECT_EQ(cv_copy_creds_shares(r.flags, r.keyring), r.shares);
	}
}

TEST_F(Cred, CapgetVersionsAndTheProbeWithoutData)
{
	struct Row {
		unsigned version;
		bool null_data;
		long ret;
		unsigned version_after;
		int records; /* data records written */
	} rows[] = {
		{0, true, 0, 0x20080522, 0},
		{0, false, -EINVAL, 0x20080522, 0},
		{0x19980330, false, 0, 0x19980330, 1},
		{0x20071026, false, 0, 0x20071026, 2},
		{0x20080522, false, 0, 0x20080522, 2},
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(testing::Message() << std::hex << r.version << " null " << r.null_data);
		unsigned data[6] = {1, 1, 1, 7, 7, 7};
		unsigned v = r.version;
		EXPECT_EQ(cv_capget(&v, 0, data, r.null_data), r.ret);
		EXPECT_EQ(v, r.version_after);
		if (r.records >= 1)
			EXPECT_EQ(data[0], kFull0) << "effective word 0";
		EXPECT_EQ(data[3], r.records == 2 ? kFull1 : 7u) << "record 2 written only for two-word versions";
	}
	unsigned v = 0x20080522;
	unsigned data[6];
	EXPECT_EQ(cv_capget(&v, -1, data, 0), -EINVAL);
	EXPECT_EQ(cv_capget(&v, 4242, data, 0), -ESRCH);
}

TEST_F(Cred, CapsetChangesOnlyTheCallersOwnSetsWithinItsPermittedSet)
{
	/* Records: effective, permitted, inheritable for words 0 and 1. */
	const unsigned drop_raw[6] = {1u << kCapNetRaw, 1u << kCapNetRaw, 0, 0x3, 0x3, 0};
	EXPECT_EQ(cv_capset(0x20080522, 4242, drop_raw), -EPERM);

	EXPECT_EQ(cv_capset(0x20080522, 0, drop_raw), 0);
	cv_creds c;
	cv_get_current(&c);
	EXPECT_EQ(c.perm[0], 1u << kCapNetRaw);
	EXPECT_EQ(c.perm[1], 0x3u);

	const unsigned grow[6] = {0, 1u << kCapSysAdmin, 0, 0, 0, 0};
	EXPECT_EQ(cv_capset(0x20080522, 0, grow), -EPERM) << "permitted may not grow";
	const unsigned eff_outside[6] = {1u << kCapSysAdmin, 1u << kCapNetRaw, 0, 0, 0, 0};
	EXPECT_EQ(cv_capset(0x20080522, 0, eff_outside), -EPERM) << "effective must lie in permitted";
}

TEST_F(Cred, CapsetVersionOneClearsTheHighCapabilitiesAndHighBitsOfWordOneAreIgnored)
{
	const unsigned v1[3] = {kFull0, kFull0, 0};
	EXPECT_EQ(cv_capset(0x19980330, 0, v1), 0);
	cv_creds c;
	cv_get_current(&c);
	EXPECT_EQ(c.perm[1], 0u);
	EXPECT_EQ(c.eff[1], 0u);

	cv_set_current(&start);
	const unsigned high_bits[6] = {kFull0, kFull0, 0, 0xffffffc0u | 0x5, 0xffffffc0u | 0x5, 0};
	EXPECT_EQ(cv_capset(0x20080522, 0, high_bits), 0);
	cv_get_current(&c);
	EXPECT_EQ(c.perm[1], 0x5u);
	EXPECT_EQ(c.eff[1], 0x5u);
}

TEST_F(Cred, CapableMarksUseOfPrivilegeOnlyWhenGranted)
{
	cv_clear_superpriv();
	EXPECT_TRUE(cv_capable(kCapSysAdmin));
	EXPECT_TRUE(cv_superpriv());

	cv_creds user = user_creds(1000);
	cv_set_current(&user);
	EXPECT_FALSE(cv_capable(kCapSysAdmin));
	EXPECT_FALSE(cv_superpriv());
}

TEST_F(Cred, CapabilityPrctlOptions)
{
	cv_creds c = start;
	c.inh[0] = 1u << 10; /* net_bind_service: permitted and inheritable */
	cv_set_current(&c);
	struct Row {
		int option;
		unsigned long a2, a3;
		int ret;
	} rows[] = {
		{47, 4, 1, -EINVAL},             /* clear-all with an argument */
		{47, 2, kCapNetRaw, -EPERM},     /* raise: permitted but not inheritable */
		{47, 2, 10, 0},                  /* raise: both */
		{47, 1, 10, 1},                  /* is set */
		{47, 3, 10, 0},                  /* lower */
		{47, 1, 10, 0},
		{47, 1, 38, -EINVAL},
		{47, 9, 10, -EINVAL},
		{8, 2, 0, -EINVAL},
		{8, 1, 0, 0},
		{7, 0, 0, 1},
		{23, 38, 0, -EINVAL},
		{23, 37, 0, 1},
		{24, 37, 0, 0},                  /* drop from the bounding set */
		{23, 37, 0, 0},
		{28, 0x100 | 0x10, 0, -EPERM},   /* bit 8 does not exist */
		{28, 0x30, 0, 0},                /* keep-caps and its lock */
		{28, 0x20, 0, -EPERM},           /* a locked bit may not change */
		{28, 0x00, 0, -EPERM},           /* nor the lock go */
		{27, 0, 0, 0x30},
		{8, 0, 0, -EPERM},               /* keep-caps is locked */
		{0x59616d61, 0, 0, -ENOSYS},     /* no module handles it */
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(testing::Message() << "option " << r.option << " " << r.a2 << " " << r.a3);
		EXPECT_EQ(cv_prctl(r.option, r.a2, r.a3, 0, 0), r.ret);
	}
	cv_creds user = user_creds(1000);
	cv_set_current(&user);
	EXPECT_EQ(cv_prctl(24, 5, 0, 0, 0), -EPERM) << "dropping needs CAP_SETPCAP";
	EXPECT_EQ(cv_prctl(28, 0, 0, 0, 0), -EPERM);
}

TEST_F(Cred, SetuidFixupsOfTheCapabilitySets)
{
	constexpr unsigned kFs0 = 0x0800021f, kFs1 = 0x1;
	struct Row {
		const char *what;
		unsigned securebits;
		unsigned new_uid, new_euid, new_fsuid;
		int kind;
		unsigned perm0, eff0, eff1, amb0;
	} rows[] = {
		{"root drops all ids", 0, 1000, 1000, 1000, 4, 0, 0, 0, 0},
		{"with keep-caps", 0x10, 1000, 1000, 1000, 4, kFull0, 0, 0, 0},
		{"only euid leaves root", 0, 0, 1000, 0, 2, kFull0, 0, 0, 1u << 10},
		{"no fix-up at all", 0x4, 1000, 1000, 1000, 4, kFull0, kFull0, kFull1, 1u << 10},
		{"fsuid leaves root", 0, 0, 0, 1000, 8, kFull0, kFull0 & ~kFs0, kFull1 & ~kFs1, 1u << 10},
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.what);
		cv_creds c = start;
		c.securebits = r.securebits;
		c.inh[0] = c.amb[0] = 1u << 10;
		cv_set_current(&c);
		cv_creds n = c, out;
		n.uid = r.new_uid;
		n.euid = r.new_euid;
		n.suid = r.new_uid;
		n.fsuid = r.new_fsuid;
		EXPECT_EQ(cv_fix_setuid(&n, r.kind, &out), 0);
		EXPECT_EQ(out.perm[0], r.perm0);
		EXPECT_EQ(out.eff[0], r.eff0);
		EXPECT_EQ(out.eff[1], r.eff1);
		EXPECT_EQ(out.amb[0], r.amb0);
	}
	/* fsuid back to root adds the permitted file-system capabilities. */
	cv_creds c = start;
	c.fsuid = 1000;
	c.eff[0] = c.eff[1] = 0;
	cv_set_current(&c);
	cv_creds n = c, out;
	n.fsuid = 0;
	EXPECT_EQ(cv_fix_setuid(&n, 8, &out), 0);
	EXPECT_EQ(out.eff[0], kFs0);
	EXPECT_EQ(out.eff[1], kFs1);
	EXPECT_EQ(cv_fix_setuid(&n, 3, &out), -EINVAL);
}

} // namespace

namespace {

TEST(CapCapable, OwnersOfChildNamespacesHoldEverythingThereAndNothingElsewhere)
{
	struct Row {
		const char *what;
		unsigned euid;
		int eff, in_child, target;
		int ret;
	} rows[] = {
		{"own namespace: the effective set decides", 1000, 1, 0, 0, 0},
		{"own namespace without the capability", 1000, 0, 0, 0, -EPERM},
		{"owner of the child, empty effective set", 1000, 0, 0, 1, 0},
		{"owner of the child, in the grandchild", 1000, 0, 0, 3, 0},
		{"not the owner of the sibling", 1000, 0, 0, 2, -EPERM},
		{"a capability in the parent holds in its children", 1000, 1, 0, 2, 0},
		{"inside the child, nothing in the parent", 0, 1, 1, 0, -EPERM},
		{"inside the child, nothing in its sibling", 0, 1, 1, 2, -EPERM},
		{"inside the child, its effective set there", 0, 1, 1, 1, 0},
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.what);
		EXPECT_EQ(cv_cap_capable_in(r.euid, r.eff, r.in_child, r.target), r.ret);
	}
}

} // namespace
