#!/bin/sh
# Proves that the analysis build bites: the fixture compiles cleanly as it is,
# and each of its unlocked cases (-DUNLOCKED=N) must draw a thread-safety
# error from the fixture itself. Usage: check-analysis.sh FIXTURE CLANG FLAGS...
fixture=$1
clang=$2
shift 2

if ! "$clang" "$@" "$fixture"; then
	echo "analysis fixture: the locked accesses of $fixture are reported" >&2
	exit 1
fi
cases=$(sed -n 's/^#.*if UNLOCKED == \([0-9]*\).*/\1/p' "$fixture")
if [ -z "$cases" ]; then
	echo "analysis fixture: $fixture has no unlocked case" >&2
	exit 1
fi
for n in $cases; do
	out=$("$clang" "$@" -DUNLOCKED="$n" "$fixture" 2>&1)
	if ! printf '%s\n' "$out" | grep -q "^$fixture:.*error: .*\[-Werror,-Wthread-safety"; then
		echo "analysis fixture: unlocked case $n of $fixture is not reported" >&2
		printf '%s\n' "$out" >&2
		exit 1
	fi
done
