# Sign-in gate from the command line, and the bridge of --no-window.
# An auth.json holding only a client identifier switches sign-in on.
mkdir -p "$(settings)"
printf '{"clientId":"cli-client"}' >"$(settings)/auth.json"
run AuthStatus
[[ $rc == 0 && $out == '{"configured":true,"user":null,"configPath":'*'auth.json"}' ]] \
  && ok "AuthStatus with only a clientId" || bad "AuthStatus with only a clientId: rc=$rc out=$out err=$err"
run ListStartup
[[ $rc == 1 && $err == 'sign in required' && -z $out ]] && ok "a gated operation refused" || bad "ListStartup: rc=$rc out=$out err=$err"
run GetPrefs
[[ $rc == 0 ]] && ok "an open operation still answers" || bad "GetPrefs with sign-in on: rc=$rc err=$err"
rm -f "$(settings)/auth.json"

# --no-window prints the launch URL and serves the page's calls.
$cmd --no-window >"$scratch/serve" 2>/dev/null &
server=$!
url=""
for _ in $(seq 1 100); do
  url=$(head -n1 "$scratch/serve" | tr -d '\r')
  [[ -n $url ]] && break
  sleep 0.1
done
if [[ $url =~ ^http://127\.0\.0\.1:([0-9]+)/launch\?token=[0-9a-f]{64}$ ]]; then
  ok "--no-window prints the launch URL"
  origin="http://127.0.0.1:${BASH_REMATCH[1]}"
  refused=$(curl -s -o /dev/null -w '%{http_code}' -X POST -d '[]' "$origin/api/GetPrefs")
  [[ $refused == 403 ]] && ok "no cookie, no call" || bad "call without the cookie answered $refused"
  curl -s -o /dev/null -c "$scratch/jar" "$url"
  answer=$(curl -s -b "$scratch/jar" -X POST -d '[]' "$origin/api/GetPrefs")
  [[ $answer == '{"welcomed":true,"reminderDays":30,"daysSinceTidy":-1,"appearance":"light"}' ]] \
    && ok "the launch cookie opens the API" || bad "GetPrefs through the bridge: $answer"
else
  bad "--no-window printed: $url"
fi
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
