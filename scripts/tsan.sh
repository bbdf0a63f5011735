#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the test suite under ThreadSanitizer in build-tsan/ and runs it; any
# race or lock-order report fails the run. Installs what it needs with apt-get.
#
#   bash scripts/tsan.sh                 # every test program
#   bash scripts/tsan.sh -R stress       # extra arguments go to ctest
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

TSAN_DIR="$REPO_ROOT/build-tsan"

# Newer kernels place mappings where TSan's shadow memory cannot follow
# (high mmap randomisation); the suite then dies before main. Running
# without address-space randomisation avoids that, when setarch allows it.
tsan_runner() {
    if command -v setarch >/dev/null && setarch "$(uname -m)" -R true 2>/dev/null; then
        echo "setarch $(uname -m) -R"
    fi
}

main() {
    need_packages "${BASE_PACKAGES[@]}"
    log "ThreadSanitizer build in $TSAN_DIR"
    configure_build "$TSAN_DIR" -DCMAKE_BUILD_TYPE="$BUILD_TYPE" -DSENSOR_SANITIZE=thread
    build "$TSAN_DIR"

    local runner
    runner="$(tsan_runner)"
    log "suite under ThreadSanitizer${runner:+ ($runner)}"
    # halt_on_error: the first report ends the test program with a failure.
    # shellcheck disable=SC2086
    TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:exitcode=66${TSAN_OPTIONS:+:$TSAN_OPTIONS}" \
        $runner ctest --test-dir "$TSAN_DIR" --output-on-failure -j"$JOBS" --no-tests=error "$@"
}

main "$@"
