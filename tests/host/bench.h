// Self-timing benchmark pairs of the host programs: an operation of the
// kernel's beside the same operation of a peer (the host's C or C++
// library), timed in the same run and printed as one line ending in the
// ratio ours / peer (below 1.00: ours takes less time).
//
// Each side runs in rounds of a fixed number of calls, about kRoundTime of
// process CPU time each; the sides alternate for kRounds rounds and the
// fastest round of each counts, so that a busy machine slows both alike.
// The operations are inlined into the timing loop, so a call costs only
// what the operation itself does.
#ifndef NORVA_TESTS_HOST_BENCH_H
#define NORVA_TESTS_HOST_BENCH_H

#include <cstdio>
#include <ctime>

namespace bench {

constexpr double kRoundTime = 0.05; // seconds of CPU time per round
constexpr int kRounds = 3;

inline double cpu_seconds()
{
	timespec ts;
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
	return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

template <class Op> double round_seconds(Op &op, long calls)
{
	double start = cpu_seconds();
	for (long i = 0; i < calls; i++)
		op();
	return cpu_seconds() - start;
}

// The number of calls of op that takes about kRoundTime.
template <class Op> long calls_per_round(Op &op)
{
	long calls = 1;
	double took;
	while ((took = round_seconds(op, calls)) < kRoundTime / 4 && calls < (1L << 28))
		calls *= 2;
	double scaled = (double)calls * kRoundTime / (took > 0 ? took : kRoundTime);
	return scaled < 1 ? 1 : (long)scaled;
}

// Prints the column heads of a report; what: the unit one time stands for.
inline void header(const char *what)
{
	std::printf("%-40s %13s   %-20s %13s  %9s   (time per %s)\n", "case", "norva", "peer", "peer time",
		    "norva/peer", what);
}

// Times ours and peer (each call doing ops operations) and prints the pair.
template <class Ours, class Peer>
void pair(const char *name, const char *peer_name, Ours ours, Peer peer, long ops = 1)
{
	long ours_calls = calls_per_round(ours), peer_calls = calls_per_round(peer);
	double ours_best = 0, peer_best = 0;

	for (int r = 0; r < kRounds; r++) {
		double o = round_seconds(ours, ours_calls) / (double)ours_calls;
		double p = round_seconds(peer, peer_calls) / (double)peer_calls;
		if (!r || o < ours_best)
			ours_best = o;
		if (!r || p < peer_best)
			peer_best = p;
	}
	double ours_ns = ours_best / (double)ops * 1e9, peer_ns = peer_best / (double)ops * 1e9;
	std::printf("%-40s %10.1f ns   %-20s %10.1f ns  %9.2f\n", name, ours_ns, peer_name, peer_ns,
		    ours_ns / peer_ns);
	std::fflush(stdout);
}

// A case of ours without a peer.
template <class Ours> void alone(const char *name, Ours ours, long ops = 1)
{
	long calls = calls_per_round(ours);
	double best = 0;

	for (int r = 0; r < kRounds; r++) {
		double o = round_seconds(ours, calls) / (double)calls;
		if (!r || o < best)
			best = o;
	}
	std::printf("%-40s %10.1f ns   %-20s\n", name, best / (double)ops * 1e9, "(no peer)");
	std::fflush(stdout);
}

} // namespace bench

#endif
