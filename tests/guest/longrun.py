#!/usr/bin/env python3
"""The long guest runs: the system-call fuzzer and the stress suite for a
given number of seconds, one boot each, checked as a guest case is.

  longrun.py [--build B] [--cpus N] [--mem M] sysfuzz SECONDS [--seed S]
  longrun.py [--build B] [--cpus N] [--mem M] stress SECONDS [--no-memory-check]

--cpus is passed as the case key `cpus`, which the harness honours once
it boots more than one CPU. The console goes to BUILD/guest/NAME.log.
"""
import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import run  # noqa: E402


def main():
    ap = argparse.ArgumentParser(description="long guest runs")
    ap.add_argument("--build", default="build")
    ap.add_argument("--cpus", type=int)
    ap.add_argument("--mem", default="256M")
    ap.add_argument("what", choices=["sysfuzz", "stress"])
    ap.add_argument("seconds", type=int)
    ap.add_argument("--seed", default="1")
    ap.add_argument("--no-memory-check", action="store_true",
                    help="stress: do not require free memory to come back")
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    if args.what == "sysfuzz":
        case = {"name": f"sysfuzz-long-{args.seed}",
                "programs": [f"sysfuzz time {args.seconds} {args.seed}"],
                "expect": [r"^sysfuzz: passed$", r"^runner: /bin/sysfuzz exit 0$"]}
    else:
        case = {"name": "stress-long", "programs": [f"stress {args.seconds}" +
                                  (" --no-memory-check" if args.no_memory_check else "")],
                "expect": [r"^stress: passed$", r"^runner: /bin/stress exit 0$"]}
    case.update({"timeout": args.seconds + 300, "mem": args.mem, "absent": ["FINDING", "FAILED"],
                 "_file": "longrun"})
    if args.cpus:
        case["cpus"] = args.cpus
    log_dir = os.path.join(build, "guest")
    os.makedirs(log_dir, exist_ok=True)
    errors, text, elapsed = run.run_case(build, case, log_dir)
    for line in text.split("\n"):
        if line.startswith(("sysfuzz: seed", "sysfuzz: FINDING", "stress:")):
            print("     " + line)
    if errors:
        print(f"FAIL {case['name']} ({elapsed:.0f}s), console in {log_dir}/{case['name']}.log")
        for e in errors:
            print(f"     {e}")
    else:
        print(f"PASS {case['name']} ({elapsed:.0f}s)")
    print(f"longrun: {0 if errors else 1} passed, {1 if errors else 0} failed")
    sys.exit(1 if errors else 0)


if __name__ == "__main__":
    main()
