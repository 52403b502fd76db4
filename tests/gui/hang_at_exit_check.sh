#!/usr/bin/env bash
# A GUI test process whose tests pass but which does not end must fail on its own account, with
# the stack of every thread printed. Runs gui_tests ($1) with a hang planted after its tests.
set -uo pipefail
output="$(SWEEP_TEST_PLANT_EXIT_HANG=1 SWEEP_TEST_EXIT_SECONDS=2 timeout 60 "$1" \
    --gtest_filter='DialogUnitsTest.*' 2>&1)"
status=$?
echo "$output" | tail -n 40
if [ "$status" -eq 0 ]; then
    echo "hang_at_exit_check: the process hung at exit and still passed" >&2
    exit 1
fi
if [ "$status" -eq 124 ]; then
    echo "hang_at_exit_check: the process never ended by itself" >&2
    exit 1
fi
for expected in "ending the process after its tests took more than 2 s" "Thread 1 " "#0 "; do
    if ! grep -qF -- "$expected" <<<"$output"; then
        echo "hang_at_exit_check: the output lacks \"$expected\"" >&2
        exit 1
    fi
done
echo "hang_at_exit_check: the hang failed the process (status $status) with every thread's stack"
