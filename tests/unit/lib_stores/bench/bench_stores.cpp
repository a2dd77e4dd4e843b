// The indexed stores beside their standard-library peers, in one run:
// radix-tree insert and lookup beside std::map, hash-table lookup beside
// std::unordered_map (each lookup inlined into a loop: the tree's and the
// table's in kernel code, as an owner's is, the peer's in this program),
// IDR allocation and lookup beside std::map (where the lowest free ID is
// always the next one). Each case handles n elements per iteration;
// tear-down runs untimed, and nodes go back to the allocator after each
// grace period. Two further peers show where the time goes: std::map's find
// called out of line, as radix_tree_lookup is for a caller outside the
// kernel, and std::unordered_map with the table's own hash (seeded Jenkins)
// in place of the key itself. The report prints each pair in one line: the
// CPU time per element of ours and of the peer, and their ratio ours / peer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <random>
#include <unordered_map>
#include <vector>

#include "../stores.h"

namespace {

struct rhash_head { rhash_head *next; };
struct rhlist_head { rhash_head rhead; rhlist_head *next; };
struct t_obj {
	uint32_t key;
	rhlist_head node;
};
struct t_params {
	uint16_t nelem_hint, min_size;
	unsigned int max_size;
	bool automatic_shrinking;
};
struct rhltable;

extern "C" {
rhltable *t_rht_create(const t_params *t, bool rhlist, int *err);
void t_rht_destroy(rhltable *hlt, void (*free_fn)(void *obj, void *arg), void *arg);
int t_rht_insert(rhltable *hlt, t_obj *obj, bool check);
size_t t_rht_lookup_each(rhltable *hlt, const uint32_t *keys, size_t n);
size_t t_radix_lookup_each(const radix_tree_root *root, const unsigned long *indices, size_t n);
int host_workqueue_pump(int limit);
}

void *item(unsigned long i) { return (void *)(uintptr_t)((i + 1) << 4); }

// n distinct random indices below 16 n, the same for every case of one n.
const std::vector<unsigned long> &keys_for(size_t n)
{
	static std::map<size_t, std::vector<unsigned long>> cache;
	auto &keys = cache[n];
	if (keys.empty()) {
		std::mt19937 rng(42);
		std::map<unsigned long, bool> seen;
		while (keys.size() < n) {
			unsigned long k = rng() % (n * 16);
			if (!seen[k]) {
				seen[k] = true;
				keys.push_back(k);
			}
		}
	}
	return keys;
}

void per_element(benchmark::State &state, size_t n)
{
	state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)n);
}

void radix_tree_fill(radix_tree_root *root, const std::vector<unsigned long> &keys)
{
	for (unsigned long k : keys)
		radix_tree_insert(root, k, item(k));
}

void radix_tree_empty(radix_tree_root *root, const std::vector<unsigned long> &keys)
{
	for (unsigned long k : keys)
		radix_tree_delete(root, k);
	host_rcu_grace_period();
}

void insert_radix_tree(benchmark::State &state)
{
	const auto &keys = keys_for(state.range(0));
	for (auto _ : state) {
		radix_tree_root root = radix_root(GFP_KERNEL);
		radix_tree_fill(&root, keys);
		state.PauseTiming();
		radix_tree_empty(&root, keys);
		state.ResumeTiming();
	}
	per_element(state, keys.size());
}

void insert_std_map(benchmark::State &state)
{
	const auto &keys = keys_for(state.range(0));
	for (auto _ : state) {
		std::map<unsigned long, void *> map;
		for (unsigned long k : keys)
			map.emplace(k, item(k));
		state.PauseTiming();
		map.clear();
		state.ResumeTiming();
	}
	per_element(state, keys.size());
}

void lookup_radix_tree(benchmark::State &state)
{
	const auto &keys = keys_for(state.range(0));
	radix_tree_root root = radix_root(GFP_KERNEL);
	radix_tree_fill(&root, keys);
	for (auto _ : state)
		if (t_radix_lookup_each(&root, keys.data(), keys.size()) != keys.size())
			state.SkipWithError("an index was not found");
	per_element(state, keys.size());
	radix_tree_empty(&root, keys);
}

using ulong_map = std::map<unsigned long, void *>;

inline void *std_map_find(const ulong_map &map, unsigned long k)
{
	return map.find(k)->second;
}

// The map's find as a call of its own, as the out-of-line radix_tree_lookup
// is: under the emulator a call and its return cost as much as a short walk.
__attribute__((noinline)) void *std_map_find_called(const ulong_map &map, unsigned long k)
{
	return map.find(k)->second;
}

template <void *(*find)(const ulong_map &, unsigned long)> void lookup_std_map(benchmark::State &state)
{
	const auto &keys = keys_for(state.range(0));
	ulong_map map;
	for (unsigned long k : keys)
		map.emplace(k, item(k));
	for (auto _ : state)
		for (unsigned long k : keys)
			benchmark::DoNotOptimize(find(map, k));
	per_element(state, keys.size());
}

void lookup_rhashtable(benchmark::State &state)
{
	const auto &keys = keys_for(state.range(0));
	std::vector<t_obj> objs(keys.size());
	t_params p = {0, 0, 0, false};
	int err;
	rhltable *ht = t_rht_create(&p, false, &err);
	if (!ht) {
		state.SkipWithError("rhashtable_init failed");
		return;
	}
	for (size_t i = 0; i < keys.size(); i++) {
		objs[i].key = (uint32_t)keys[i];
		t_rht_insert(ht, &objs[i], false);
		host_workqueue_pump(100); // let the table grow as the worker would
	}
	while (host_workqueue_pump(100))
		;
	std::vector<uint32_t> keys32(keys.begin(), keys.end());
	for (auto _ : state)
		if (t_rht_lookup_each(ht, keys32.data(), keys32.size()) != keys32.size())
			state.SkipWithError("a key was not found");
	per_element(state, keys.size());
	t_rht_destroy(ht, nullptr, nullptr);
	host_rcu_grace_period();
}

// The hash the table gives a 32-bit key (Jenkins lookup3 of one word,
// seeded), for the peer to use in place of its own (the key itself).
struct jenkins_word {
	static uint32_t rol(uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }
	size_t operator()(uint32_t k) const noexcept
	{
		uint32_t a, b, c;
		a = b = c = 0xdeadbeefu + 4 + 0x9e3779b9u;
		a += k;
		c ^= b; c -= rol(b, 14);
		a ^= c; a -= rol(c, 11);
		b ^= a; b -= rol(a, 25);
		c ^= b; c -= rol(b, 16);
		a ^= c; a -= rol(c, 4);
		b ^= a; b -= rol(a, 14);
		c ^= b; c -= rol(b, 24);
		return c;
	}
};

template <class Hash> void lookup_std_unordered_map(benchmark::State &state)
{
	const auto &keys = keys_for(state.range(0));
	std::unordered_map<uint32_t, void *, Hash> map;
	for (unsigned long k : keys)
		map.emplace((uint32_t)k, item(k));
	for (auto _ : state)
		for (unsigned long k : keys)
			benchmark::DoNotOptimize(map.find((uint32_t)k)->second);
	per_element(state, keys.size());
}

void idr_fill(struct idr *idr, size_t n)
{
	for (size_t i = 0; i < n; i++)
		idr_alloc(idr, item(i), 0, 0, GFP_KERNEL);
}

void idr_empty(struct idr *idr, size_t n)
{
	for (size_t i = 0; i < n; i++)
		idr_remove(idr, i);
	host_rcu_grace_period();
}

// The lowest free ID of a map of taken IDs: here always the next one.
void map_allocate(std::map<int, void *> &map, size_t n)
{
	for (size_t i = 0; i < n; i++) {
		int id = map.empty() ? 0 : map.rbegin()->first + 1;
		map.emplace(id, item(i));
	}
}

void allocate_idr(benchmark::State &state)
{
	size_t n = state.range(0);
	for (auto _ : state) {
		struct idr idr = {radix_root(IDR_RT_MARKER), 0, 0};
		idr_fill(&idr, n);
		state.PauseTiming();
		idr_empty(&idr, n);
		state.ResumeTiming();
	}
	per_element(state, n);
}

void allocate_std_map(benchmark::State &state)
{
	size_t n = state.range(0);
	for (auto _ : state) {
		std::map<int, void *> map;
		map_allocate(map, n);
		state.PauseTiming();
		map.clear();
		state.ResumeTiming();
	}
	per_element(state, n);
}

void lookup_idr(benchmark::State &state)
{
	const auto &keys = keys_for(state.range(0));
	size_t n = keys.size();
	struct idr idr = {radix_root(IDR_RT_MARKER), 0, 0};
	idr_fill(&idr, n);
	for (auto _ : state)
		for (unsigned long k : keys)
			benchmark::DoNotOptimize(idr_find(&idr, k % n));
	per_element(state, n);
	idr_empty(&idr, n);
}

void lookup_idr_std_map(benchmark::State &state)
{
	const auto &keys = keys_for(state.range(0));
	size_t n = keys.size();
	std::map<int, void *> map;
	map_allocate(map, n);
	for (auto _ : state)
		for (unsigned long k : keys)
			benchmark::DoNotOptimize(map.find((int)(k % n))->second);
	per_element(state, n);
}

// Collects the runs and prints them as pairs, ours beside its peer.
class PairReporter : public benchmark::BenchmarkReporter {
public:
	bool ReportContext(const Context &) override
	{
		std::printf("%-40s %13s   %-34s %13s  %9s   (CPU time per element)\n", "case", "norva", "peer",
			    "peer time", "norva/peer");
		return true;
	}

	// Keeps the fastest of each case's repetitions.
	void ReportRuns(const std::vector<Run> &runs) override
	{
		for (const Run &run : runs)
			if (run.aggregate_name == "min" || run.error_occurred)
				runs_[run.run_name.function_name + "/" + run.run_name.args] = run;
	}

	// ours and peer: names without the element count.
	void print_pair(const char *ours, const char *peer, long n)
	{
		std::string suffix = "/" + std::to_string(n);
		auto o = runs_.find(ours + suffix), p = runs_.find(peer + suffix);
		if (o == runs_.end() || p == runs_.end())
			return;
		std::string name = ours + std::string(", ") + std::to_string(n);
		if (o->second.error_occurred || p->second.error_occurred) {
			std::printf("%-40s failed: %s\n", name.c_str(),
				    (o->second.error_occurred ? o->second : p->second).error_message.c_str());
			failed = true;
			return;
		}
		double ours_ns = per_element_ns(o->second, n), peer_ns = per_element_ns(p->second, n);
		std::printf("%-40s %10.1f ns   %-34s %10.1f ns  %9.2f\n", name.c_str(), ours_ns, peer, peer_ns,
			    ours_ns / peer_ns);
	}

	bool failed = false;

private:
	static double per_element_ns(const Run &run, long n)
	{
		return run.GetAdjustedCPUTime() * benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
		       benchmark::GetTimeUnitMultiplier(run.time_unit) / (double)n;
	}

	std::map<std::string, Run> runs_;
};

const struct {
	const char *ours, *peer;
} kPairs[] = {
	{"radix_tree/insert", "std::map/insert"},
	{"radix_tree/lookup", "std::map/lookup"},
	{"radix_tree/lookup", "std::map/lookup_called"},
	{"rhashtable/lookup", "std::unordered_map/lookup"},
	{"rhashtable/lookup", "std::unordered_map/lookup_jenkins"},
	{"idr/allocate", "std::map/allocate_lowest_id"},
	{"idr/lookup", "std::map/lookup_id"},
};
const long kSizes[] = {1000, 100000};

double fastest(const std::vector<double> &v)
{
	return *std::min_element(v.begin(), v.end());
}

// Three repetitions of each case; the fastest counts, so that a busy machine
// slows ours and the peer alike.
#define STORE_BENCH(fn, name)                                                                  \
	BENCHMARK(fn)->Name(name)->Arg(kSizes[0])->Arg(kSizes[1])->Unit(benchmark::kMicrosecond) \
		->Repetitions(3)->ReportAggregatesOnly(true)->ComputeStatistics("min", fastest)

STORE_BENCH(insert_radix_tree, "radix_tree/insert");
STORE_BENCH(insert_std_map, "std::map/insert");
STORE_BENCH(lookup_radix_tree, "radix_tree/lookup");
STORE_BENCH(lookup_std_map<std_map_find>, "std::map/lookup");
STORE_BENCH(lookup_std_map<std_map_find_called>, "std::map/lookup_called");
STORE_BENCH(lookup_rhashtable, "rhashtable/lookup");
STORE_BENCH(lookup_std_unordered_map<std::hash<uint32_t>>, "std::unordered_map/lookup");
STORE_BENCH(lookup_std_unordered_map<jenkins_word>, "std::unordered_map/lookup_jenkins");
STORE_BENCH(allocate_idr, "idr/allocate");
STORE_BENCH(allocate_std_map, "std::map/allocate_lowest_id");
STORE_BENCH(lookup_idr, "idr/lookup");
STORE_BENCH(lookup_idr_std_map, "std::map/lookup_id");

} // namespace

int main(int argc, char **argv)
{
	radix_tree_init();
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	PairReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	for (const auto &pair : kPairs)
		for (long n : kSizes)
			reporter.print_pair(pair.ours, pair.peer, n);
	benchmark::Shutdown();
	return reporter.failed ? 1 : 0;
}
