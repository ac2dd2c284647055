# Sourced by run.sh and the desktop tests: starts the offline demo site and points every fixed
# outside host of the program at it.
#
#   demo_site_start BUILD_DIR
#
# starts BUILD_DIR/xinghe-demo-site on free ports (its pid is added to the caller's `pids`),
# exports XINGHE_CONNECT_TO for libcurl and XINGHE_CA_FILE, the certificate authority the
# site made up for its HTTPS (libcurl verifies the site against it; the site removes the file
# when it is ended), and sets `demo_host_rules` to the Chromium host-resolver rules for the
# browser views; the browser resolves no other name at all.
# Returns non-zero when the site did not start.
demo_site_start() {
  local build=$1 ports http_port tls_port host authority
  ports=$(mktemp)
  authority=$(mktemp "${TMPDIR:-/tmp}/xinghe-demo-ca.XXXXXX")
  "$build/xinghe-demo-site" --ca-file "$authority" >"$ports" &
  pids+=($!)
  for _ in $(seq 50); do
    grep -q '^https ' "$ports" && break
    sleep 0.1
  done
  http_port=$(sed -n 's/^http 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$ports")
  tls_port=$(sed -n 's/^https 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$ports")
  rm -f "$ports"
  if [ -z "$http_port" ] || [ -z "$tls_port" ]; then
    rm -f "$authority"
    return 1
  fi
  export XINGHE_CA_FILE=$authority
  demo_http_port=$http_port
  demo_tls_port=$tls_port

  local connect_to=() rules=()
  for host in $("$build/xinghe-demo-site" --hosts); do
    connect_to+=("$host:80:127.0.0.1:$http_port" "$host:443:127.0.0.1:$tls_port")
    rules+=("MAP $host:443 127.0.0.1:$tls_port" "MAP $host 127.0.0.1:$http_port")
  done
  rules+=("MAP * ~NOTFOUND")
  XINGHE_CONNECT_TO=$(IFS=,; echo "${connect_to[*]}")
  export XINGHE_CONNECT_TO
  demo_host_rules=$(printf '%s, ' "${rules[@]}")
  demo_host_rules=${demo_host_rules%, }
}
