#!/usr/bin/env bash
# What one transaction of the package system does with the ticked set, as the real gatesetup
# runs it under Xvfb (driven with xdotool) with the real apt-get, dpkg and rpm over throwaway
# overlays of this node (e2e_package_overlays): sets that install only together, what the node
# keeps (its essential packages, a configuration file it changed, a prerequisite the operator
# kept) and what the operator is asked before anything runs. After every run nothing may be left
# half-installed and every essential package of the node must still be installed; at the end the
# machine's own package databases must be unchanged.
#
# Usage: e2e_transaction.sh GATESETUP_BINARY SCRIPT_DIR  (as root; the temp folder is kept on failure)
set -euo pipefail

binary=$(realpath "$1")
here=$(dirname "$(realpath "$0")")

fail() { e2e_fail e2e_transaction "$@"; }

. "$here/../e2e_common.sh"

e2e_enter_package_namespace e2e_transaction "$binary" "$0" "$@"

# ---- inside the private namespace ----
e2e_package_namespace
pkgs=$work/packages
mkdir -p "$pkgs"
e2e_start_xvfb 1024x768x24 "$work/xvfb.log"

# "STATE VERSION" of the package orvida-e2e-NAME in dpkg's database; nothing when it is not there.
version_of() { # NAME
    local found
    found=$(dpkg-query -W -f='${db:Status-Status} ${Version}' "orvida-e2e-$1" 2>/dev/null) || true
    [ "${found%% *}" = not-installed ] || echo "$found"
}
# Offers the FILEs, installs them answering as told (e2e_pkg_install: PACKAGE=KEY) and fails,
# naming WHAT, unless the run ends with STATUS and SUMMARY and leaves the node sound.
install_files() { # WHAT STATUS SUMMARY [PACKAGE=KEY...] -- FILE...
    local what=$1 expected=$2 wanted=$3 answers=() file
    shift 3
    while [ "$1" != -- ]; do answers+=("$1"); shift; done
    shift
    for file in "$@"; do printf '%s|%s\n' "$file" "$(basename "$file")"; done >"$work/offer"
    e2e_pkg_start "$work/wizard.log" "${program:-$binary}" "$work/offer"
    key Return # Next
    e2e_pkg_install "${answers[@]}"
    e2e_pkg_expect "$what" "$expected" "$wanted"
    e2e_node_sound "$what" "$work/essential"
}
# Why the row of FILE was not installed, as the last run's log tells it.
reason_of() { e2e_log_entry "$e2e_from" "not installed: $1"; }
# Installs the FILEs beforehand, with dpkg alone.
preinstall() { dpkg -i "$@" >>"$work/preinstall.log" 2>&1 || fail "could not install $* beforehand"; }

# An essential package is never removed: a package that conflicts with dash and replaces it is
# refused by the check, with no question, and /bin/sh stays.
e2e_make_deb nodash 1.0 "$pkgs/nodash.deb" 'Conflicts: dash' 'Replaces: dash'
install_files "dash" 1 "Установлено 0, оставлено 0, не выполнено 1" -- "$pkgs/nodash.deb"
[ "$(reason_of "$pkgs/nodash.deb")" = "удалит пакет dash, необходимый системе" ] ||
    fail "dash: the row reads: $(reason_of "$pkgs/nodash.deb")"
e2e_log_matches "$e2e_from" '^run: apt-get install --yes' && fail "dash: apt-get ran"
[ "$(version_of nodash)" = "" ] || fail "dash: orvida-e2e-nodash reached the database"
[ -x /bin/sh ] && /bin/sh -c true || fail "dash: /bin/sh is gone"

# Installed x 1.0 breaks y from 2.0 on; x 2.0 no longer does. y 2.0, offered before x 2.0, could
# not go in first with a tool installing file by file; in one transaction both install.
e2e_make_deb x 1.0 "$work/x1.deb" 'Breaks: orvida-e2e-y (>= 2)'
e2e_make_deb y 1.0 "$work/y1.deb"
preinstall "$work/x1.deb" "$work/y1.deb"
e2e_make_deb y 2.0 "$pkgs/y2.deb"
e2e_make_deb x 2.0 "$pkgs/x2.deb"
install_files "breaks" 0 "Установлено 2, оставлено 0, не выполнено 0" \
    orvida-e2e-y=Return orvida-e2e-x=Return -- "$pkgs/y2.deb" "$pkgs/x2.deb"
[ "$(version_of x) $(version_of y)" = "installed 2.0 installed 2.0" ] ||
    fail "breaks: x and y are: $(version_of x), $(version_of y)"

# Packages that need each other, two .deb and two .rpm: each pair installs together.
e2e_make_deb m1 1.0 "$pkgs/m1.deb" 'Depends: orvida-e2e-m2'
e2e_make_deb m2 1.0 "$pkgs/m2.deb" 'Depends: orvida-e2e-m1'
e2e_make_rpm r1 1.0 1 "$pkgs/r1.rpm" 'Requires: orvida-e2e-r2'
e2e_make_rpm r2 1.0 1 "$pkgs/r2.rpm" 'Requires: orvida-e2e-r1'
install_files "each other" 0 "Установлено 4, оставлено 0, не выполнено 0" -- \
    "$pkgs/m1.deb" "$pkgs/r1.rpm" "$pkgs/m2.deb" "$pkgs/r2.rpm"
[ "$(version_of m1) $(version_of m2)" = "installed 1.0 installed 1.0" ] ||
    fail "each other: m1 and m2 are: $(version_of m1), $(version_of m2)"
rpm -q orvida-e2e-r1 orvida-e2e-r2 >/dev/null || fail "each other: r1 and r2 are not both installed"

# An rpm upgrade leaves one version of the package, not the old one beside the new.
e2e_make_rpm u 1.0 1 "$work/u1.rpm"
rpm -i "$work/u1.rpm" || fail "could not install u 1.0 beforehand"
e2e_make_rpm u 2.0 1 "$pkgs/u2.rpm"
install_files "rpm upgrade" 0 "Установлено 1, оставлено 0, не выполнено 0" orvida-e2e-u=Return -- \
    "$pkgs/u2.rpm"
[ "$(rpm -q orvida-e2e-u)" = orvida-e2e-u-2.0-1.noarch ] ||
    fail "rpm upgrade: rpm -q says: $(rpm -q orvida-e2e-u)"

# Two versions of one package ticked: the later in the offer is refused, the first installs.
e2e_make_deb v 2.0 "$pkgs/v2.deb"
e2e_make_deb v 1.0 "$pkgs/v1.deb"
install_files "two versions" 1 "Установлено 1, оставлено 0, не выполнено 1" -- \
    "$pkgs/v2.deb" "$pkgs/v1.deb"
[ "$(version_of v)" = "installed 2.0" ] || fail "two versions: v is: $(version_of v)"
[ "$(reason_of "$pkgs/v1.deb")" = "выбрана и другая версия этого пакета: orvida-e2e-v 2.0" ] ||
    fail "two versions: the row of 1.0 reads: $(reason_of "$pkgs/v1.deb")"

# The operator keeps lib 1.0: app, which needs lib 2.0, is refused before anything runs, naming
# the kept version.
e2e_make_deb lib 1.0 "$work/lib1.deb"
preinstall "$work/lib1.deb"
e2e_make_deb lib 2.0 "$pkgs/lib2.deb"
e2e_make_deb app 1.0 "$pkgs/app.deb" 'Depends: orvida-e2e-lib (>= 2.0)'
install_files "kept prerequisite" 1 "Установлено 0, оставлено 1, не выполнено 1" \
    orvida-e2e-lib=alt+Cyrillic_en -- "$pkgs/lib2.deb" "$pkgs/app.deb"
[ "$(reason_of "$pkgs/app.deb")" = "нужна версия 2.0 пакета orvida-e2e-lib, оставлена 1.0" ] ||
    fail "kept prerequisite: the row of app reads: $(reason_of "$pkgs/app.deb")"
[ "$(version_of lib)" = "installed 1.0" ] || fail "kept prerequisite: lib is: $(version_of lib)"
[ "$(version_of app)" = "" ] || fail "kept prerequisite: app reached the database"
e2e_log_matches "$e2e_from" '^run: apt-get install --yes' && fail "kept prerequisite: apt-get ran"

# A package that conflicts with an installed one: one question for the removal, whose default is
# No. No refuses the package and keeps the installed one; Yes removes it and installs.
e2e_make_deb victim 1.0 "$work/victim.deb"
e2e_make_deb taker 1.0 "$pkgs/taker.deb" 'Conflicts: orvida-e2e-victim'
removal() { # ANSWER STATUS SUMMARY TAKER VICTIM REASON
    preinstall "$work/victim.deb"
    install_files "removal ($1)" "$2" "$3" "Удаление пакетов=$1" -- "$pkgs/taker.deb"
    e2e_log_matches "$e2e_from" '^box: Удаление пакетов: Будут удалены установленные пакеты: orvida-e2e-victim\.$' ||
        fail "removal ($1): no such question in the log"
    [ "$(version_of taker)|$(version_of victim)" = "$4|$5" ] ||
        fail "removal ($1): taker and victim are: $(version_of taker), $(version_of victim)"
    [ "$(reason_of "$pkgs/taker.deb")" = "$6" ] || fail "removal ($1): the row reads: $(reason_of "$pkgs/taker.deb")"
}
removal Return 1 "Установлено 0, оставлено 0, не выполнено 1" "" "installed 1.0" \
    "Не установлен: удалил бы пакет orvida-e2e-victim (отказ оператора)"
removal alt+Cyrillic_de 0 "Установлено 1, оставлено 0, не выполнено 0" "installed 1.0" "" ""

# An upgrade over a configuration file the node changed, with the program's standard input
# closed: no tool waits for an answer, the node's file stays and the new one lies beside it.
e2e_make_deb -c "one" w 1.0 "$work/w1.deb"
preinstall "$work/w1.deb"
echo "the node's own" >/etc/orvida-e2e/w.conf
e2e_make_deb -c "two" w 2.0 "$pkgs/w2.deb"
printf '#!/bin/sh\nexec %s "$@" <&-\n' "$binary" >"$work/stdin-closed"
chmod 0755 "$work/stdin-closed"
program=$work/stdin-closed install_files "conffile" 0 "Установлено 1, оставлено 0, не выполнено 0" \
    orvida-e2e-w=Return -- "$pkgs/w2.deb"
[ "$(version_of w)" = "installed 2.0" ] || fail "conffile: w is: $(version_of w)"
[ "$(cat /etc/orvida-e2e/w.conf)" = "the node's own" ] || fail "conffile: the node's file was replaced"
[ "$(cat /etc/orvida-e2e/w.conf.dpkg-dist)" = two ] || fail "conffile: no new file beside the node's"
kept="оставлен изменённый файл /etc/orvida-e2e/w.conf; новый рядом: /etc/orvida-e2e/w.conf.dpkg-dist"
[ "$(e2e_log_entry "$e2e_from" "kept changed configuration files:")" = "$kept" ] ||
    fail "conffile: the row does not say which file was kept"

e2e_machine_unchanged "$work"
echo "e2e_transaction: all runs passed"
