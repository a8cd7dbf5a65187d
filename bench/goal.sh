# Sourced by the benches: `goal NAME VALUE OP LIMIT` prints one line that
# bench/all gathers into its table, "goal: NAME | VALUE | OP LIMIT | holds".
# OP is <= or <; VALUE and LIMIT are numbers (a unit may follow LIMIT).
goal() {
  local name=$1 value=$2 op=$3 limit=$4 unit=${5:-}
  local ok
  ok=$(awk -v v="$value" -v l="$limit" -v op="$op" 'BEGIN {print ((op == "<" ? v < l : v <= l) ? "holds" : "does not hold")}')
  echo "goal: $name | $value$unit | $op $limit$unit | $ok"
}
