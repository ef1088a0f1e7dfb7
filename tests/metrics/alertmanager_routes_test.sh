#!/bin/sh
# The example Alertmanager routing: the file is valid, and each kind of alert reaches the receiver
# it is meant for. Arguments: amtool, the configuration file.
set -eu
amtool="$1"
config="$2"

"$amtool" check-config "$config"

route() {
    expected="$1"
    shift
    "$amtool" config routes test --config.file="$config" --verify.receivers="$expected" "$@" 2>/dev/null ||
        { echo "FAIL: $* should reach $expected"; exit 1; }
}

# Pages, at any hour: the fleet down, a site dark, evidence lost.
route it-pager alertname=CctvUploadStorageDown severity=critical scope=fleet
route it-pager alertname=CctvUploadSiteSilent severity=critical scope=site site=ulsan
route it-pager alertname=CctvUploadUnsentClipsDeletedForRoom severity=critical scope=station site=busan
# Everything else is mail for working hours.
route it-mail alertname=CctvUploadFailing severity=warning scope=station site=busan
route it-mail alertname=CctvUploadClockUnknown severity=warning scope=fleet
echo "routes as expected"
