// The indexed stores beside their standard-library peers, in one run:
// radix-tree insert and lookup beside std::map, hash-table lookup beside
// std::unordered_map, IDR allocation and lookup beside std::map (where the
// lowest free ID is always the next one). Each case handles n elements per
// iteration and reports elements per second; tear-down runs untimed, and
// nodes go back to the allocator after each grace period.
#include <benchmark/benchmark.h>

#include <map>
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
t_obj *t_rht_lookup(rhltable *hlt, uint32_t key);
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
		for (unsigned long k : keys)
			benchmark::DoNotOptimize(radix_tree_lookup(&root, k));
	per_element(state, keys.size());
	radix_tree_empty(&root, keys);
}

void lookup_std_map(benchmark::State &state)
{
	const auto &keys = keys_for(state.range(0));
	std::map<unsigned long, void *> map;
	for (unsigned long k : keys)
		map.emplace(k, item(k));
	for (auto _ : state)
		for (unsigned long k : keys)
			benchmark::DoNotOptimize(map.find(k)->second);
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
	for (auto _ : state)
		for (unsigned long k : keys)
			benchmark::DoNotOptimize(t_rht_lookup(ht, (uint32_t)k));
	per_element(state, keys.size());
	t_rht_destroy(ht, nullptr, nullptr);
	host_rcu_grace_period();
}

void lookup_std_unordered_map(benchmark::State &state)
{
	const auto &keys = keys_for(state.range(0));
	std::unordered_map<uint32_t, void *> map;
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

#define STORE_BENCH(fn, name) BENCHMARK(fn)->Name(name)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond)

STORE_BENCH(insert_radix_tree, "radix_tree/insert");
STORE_BENCH(insert_std_map, "std::map/insert");
STORE_BENCH(lookup_radix_tree, "radix_tree/lookup");
STORE_BENCH(lookup_std_map, "std::map/lookup");
STORE_BENCH(lookup_rhashtable, "rhashtable/lookup");
STORE_BENCH(lookup_std_unordered_map, "std::unordered_map/lookup");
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
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
