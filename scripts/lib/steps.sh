# Sourced by the scripts: runs their steps with the output kept in a log and
# shown only when a step fails, so that a run says what it does in a few lines.

# step LABEL COMMAND...: runs COMMAND; prints LABEL with its time, or on failure
# the end of its output.
step() {
    local label=$1 log start=$SECONDS status=0
    shift
    log=$(mktemp)
    "$@" >"$log" 2>&1 || status=$?
    if [ $status -eq 0 ]; then
        printf '  %-44s ok (%ds)\n' "$label" $((SECONDS - start))
    else
        printf '  %-44s FAILED (exit %d); its output:\n' "$label" $status
        tail -n 200 "$log"
    fi
    rm -f "$log"
    return $status
}

# tests LABEL CTEST-COMMAND...: runs ctest; prints LABEL with the count of tests
# and the time, or on failure the failing tests' output and ctest's summary.
tests() {
    local label=$1 log start=$SECONDS status=0
    shift
    log=$(mktemp)
    "$@" --output-on-failure >"$log" 2>&1 || status=$?
    if [ $status -eq 0 ]; then
        printf '  %-44s %s (%ds)\n' "$label" "$(grep -m1 'tests passed' "$log")" \
            $((SECONDS - start))
    else
        printf '  %-44s FAILED:\n' "$label"
        grep -v '^ *Start \|Test *#.* Passed ' "$log"
    fi
    rm -f "$log"
    return $status
}
