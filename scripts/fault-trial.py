#!/usr/bin/env python3
# A trial of the command line as files get treated in the field: SIGKILLs in
# every long operation, rounds of concurrent imports, removals and renames
# with a compact in each, and damaged files (flipped bytes, zeroed pages, cut
# files, a log left by another database) repaired and compared with what
# SQLite still reads by rowid. Prints its figures as JSON; every key that
# starts with FAIL is a fault.
#   scripts/fault-trial.py [KILL-SECONDS CONCURRENCY-SECONDS DAMAGE-SECONDS]
# TRAMSEL_CLI names the program (default build-test/bin/tramsel-cli), and
# TRAMSEL_BASE the database each part starts from (default the supplied
# api.mdb beside it); the work is done in TRAMSEL_TRIAL_DIR (default a
# folder in /tmp).
import os, sys, time, random, shutil, signal, subprocess, sqlite3, json
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CLI = os.environ.get('TRAMSEL_CLI', os.path.join(ROOT, 'build-test/bin/tramsel-cli'))
BASE = os.environ.get('TRAMSEL_BASE', os.path.join(os.path.dirname(CLI), 'api.mdb'))
W = os.environ.get('TRAMSEL_TRIAL_DIR', '/tmp/tramsel-fault-trial')
DURATION = {'kill': float(sys.argv[1]) if len(sys.argv) > 1 else 240,
            'conc': float(sys.argv[2]) if len(sys.argv) > 2 else 300,
            'damage': float(sys.argv[3]) if len(sys.argv) > 3 else 240}
env = dict(os.environ, XDG_DATA_HOME=W + '/xdg')
stats = {}
def bump(k, n=1): stats[k] = stats.get(k, 0) + n

def cli(db, *args, timeout=600):
    p = subprocess.run([CLI, '--database', db] + list(args), capture_output=True, env=env, timeout=timeout)
    return p.returncode, p.stdout.decode('utf-8', 'replace'), p.stderr.decode('utf-8', 'replace')

def start(db, *args):
    return subprocess.Popen([CLI, '--database', db] + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)

def module(path, name, n):
    with open(path, 'w') as f:
        for i in range(n):
            f.write(f'Public Const {name}_{i} = "value {i}"\r\n')

def libraries(db):
    rc, out, err = cli(db, 'libraries')
    if rc != 0:
        return None, err
    libs = {}
    for line in out.splitlines():
        f = line.split('\t')
        libs[f[1]] = int(f[3]) + int(f[2]) + int(f[4]) + int(f[5])
    return libs, ''

def fresh(name):
    d = os.path.join(W, name)
    shutil.rmtree(d, ignore_errors=True); os.makedirs(d)
    db = os.path.join(d, 'api.mdb'); shutil.copy(BASE, db)
    return d, db

# 1. Kills in every long operation -------------------------------------------
def kills():
    d, db = fresh('kill')
    big = os.path.join(d, 'big.txt'); module(big, 'Big', 60000)
    expected, _ = libraries(db)
    t0 = time.time(); gen = 0
    while time.time() - t0 < DURATION['kill']:
        op = random.choice(['import', 'compact', 'repair', 'remove', 'rename'])
        gen += 1
        if op == 'import':
            args = ['import', '--name', f'K{gen}', big]
        elif op == 'compact': args = ['compact']
        elif op == 'repair': args = ['repair']
        else:
            names = [n for n in expected if n.startswith('K')]
            if not names: continue
            n = random.choice(names)
            args = ['remove', n] if op == 'remove' else ['rename', n, f'K{gen}r']
        p = start(db, *args)
        time.sleep(random.uniform(0.02, 0.7))
        if p.poll() is None:
            p.send_signal(signal.SIGKILL); p.wait(); bump('kills'); bump('kills_' + op)
            killed = True
        else:
            killed = False; out, err = p.communicate()
            if p.returncode == 0:
                if op == 'import': expected[f'K{gen}'] = 60000
                elif op == 'remove': expected.pop(args[1])
                elif op == 'rename': expected[args[2]] = expected.pop(args[1])
            bump('completed_' + op)
        libs, err = libraries(db)
        if libs is None:
            bump('FAIL_open_after_kill'); print('open failed', op, err); continue
        # a killed change is either whole or absent
        for name, n in list(libs.items()):
            if name not in expected:
                if killed and op == 'import' and name == f'K{gen}' and n == 60000:
                    expected[name] = n; continue  # committed just before the kill
                if killed and op == 'rename' and name == args[2]:
                    expected[name] = expected.pop(args[1]); continue
                bump('FAIL_unexpected_library'); print('unexpected', name, n, op)
        for name, n in list(expected.items()):
            if name not in libs:
                if killed and op == 'remove' and name == args[1]:
                    expected.pop(name); continue
                if killed and op == 'rename' and name == args[1] and args[2] in libs:
                    continue
                bump('FAIL_lost_library'); print('lost', name, op)
            elif libs[name] != n:
                bump('FAIL_wrong_count'); print('count', name, libs[name], n)
        bump('checks')
        if len([n for n in expected if n.startswith('K')]) > 4:
            victim = [n for n in expected if n.startswith('K')][0]
            if cli(db, 'remove', victim)[0] == 0: expected.pop(victim)
    stats['kill_final_libraries'] = len(expected)

# 2. Concurrency rounds with a compact in each --------------------------------
def concurrency():
    d, db = fresh('conc')
    mods = []
    for i in range(16):
        m = os.path.join(d, f'm{i}.txt'); module(m, f'M{i}', 3000); mods.append(m)
    t0 = time.time(); rnd = 0
    while time.time() - t0 < DURATION['conc']:
        rnd += 1
        libs, _ = libraries(db)
        procs = []
        # the compact starts first: changes started meanwhile wait for it
        procs.append(('compact', '', start(db, 'compact')))
        time.sleep(random.uniform(0.0, 0.15))
        for i in range(random.randint(6, 16)):
            procs.append(('import', f'R{rnd}_{i}', start(db, 'import', '--name', f'R{rnd}_{i}', mods[i])))
        old = [n for n in libs if n.startswith('R')]
        random.shuffle(old)
        for n in old[:3]:
            procs.append(('remove', n, start(db, 'remove', n)))
        for n in old[3:6]:
            procs.append(('rename', n, start(db, 'rename', n, n + 'x')))
        procs.append(('search', '', start(db, 'search', 'M1_', '--type', 'constants', '--limit', '5')))
        results = []
        for op, name, p in procs:
            out, err = p.communicate(timeout=600)
            err = err.decode('utf-8', 'replace')
            results.append((op, name, p.returncode, err))
            bump('conc_' + op)
            if p.returncode == 0: bump('conc_ok_' + op)
            elif op == 'compact' and 'another Tramsel program' in err: bump('conc_compact_refused_busy')
            elif op == 'search' and p.returncode == 1 and not err.strip(): bump('conc_search_found_nothing')
            else:
                bump('FAIL_conc_' + op); print('conc fail', op, name, p.returncode, err.strip()[:200])
            if 'moved, replaced' in err: bump('FAIL_moved_replaced')
            if 'lock file' in err: bump('FAIL_lockfile')
            if err.count('waiting for another') > 1: bump('FAIL_wait_twice')
        libs2, err = libraries(db)
        if libs2 is None: bump('FAIL_conc_open'); print(err); continue
        for op, name, rc, e in results:
            if op == 'import' and rc == 0 and libs2.get(name) != 3000 and libs2.get(name + 'x') != 3000:
                bump('FAIL_import_lost'); print('import lost', name)
            if op == 'remove' and rc == 0 and name in libs2: bump('FAIL_remove_not_done')
            if op == 'rename' and rc == 0 and name + 'x' not in libs2 and name not in [r[1] for r in results if r[0]=='remove']:
                bump('FAIL_rename_not_done'); print('rename', name)
        # trim
        names = [n for n in libs2 if n.startswith('R')]
        if len(names) > 30:
            for n in names[:len(names) - 30]: cli(db, 'remove', n)
        bump('conc_rounds')

# 3. Damaged files -------------------------------------------------------------
def damaged():
    d, db0 = fresh('damage')
    for i in range(3):
        m = os.path.join(d, f'd{i}.txt'); module(m, f'D{i}', 7000)
        cli(db0, 'import', m)
    pristine = open(db0, 'rb').read()
    con = sqlite3.connect(db0)
    leaves = [r[0] for r in con.execute("SELECT pageno FROM dbstat WHERE name='APIStatements' AND pagetype='leaf'")]
    allpages = con.execute('PRAGMA page_count').fetchone()[0]
    highest = con.execute('SELECT max(id) FROM APIStatements').fetchone()[0]
    total = con.execute('SELECT count(*) FROM APIStatements').fetchone()[0]
    con.close()
    t0 = time.time(); case = 0
    while time.time() - t0 < DURATION['damage']:
        case += 1
        kind = random.choice(['flip_leaf', 'flip_leaf', 'flip_any', 'zero_page', 'truncate', 'stray_wal'])
        dd = os.path.join(d, f'c{case % 4}'); shutil.rmtree(dd, ignore_errors=True); os.makedirs(dd)
        db = os.path.join(dd, 'api.mdb')
        b = bytearray(pristine)
        if kind == 'flip_leaf' or kind == 'flip_any':
            for _ in range(random.randint(1, 5)):
                pg = random.choice(leaves) if kind == 'flip_leaf' else random.randint(2, allpages)
                for _ in range(random.randint(1, 12)):
                    at = (pg - 1) * 4096 + random.randrange(4096)
                    b[at] ^= 1 << random.randrange(8)
        elif kind == 'zero_page':
            pg = random.choice(leaves); b[(pg - 1) * 4096:pg * 4096] = bytes(4096)
        elif kind == 'truncate':
            b = b[:len(b) * random.randint(50, 95) // 100]
        open(db, 'wb').write(b)
        if kind == 'stray_wal':
            other = os.path.join(dd, 'other.mdb'); shutil.copy(BASE, other)
            c = sqlite3.connect(other); c.execute('PRAGMA journal_mode=WAL'); c.execute('PRAGMA wal_autocheckpoint=0')
            c.execute("DELETE FROM APIStatements WHERE id % 3 = 0"); c.execute("UPDATE Libraries SET Library='Other'"); c.commit()
            shutil.copy(other + '-wal', db + '-wal'); c.close()
            before = (open(db, 'rb').read(), open(db + '-wal', 'rb').read())
            for cmd in ('libraries', 'search', 'repair'):
                rc, out, err = cli(db, cmd)
                after = (open(db, 'rb').read(), open(db + '-wal', 'rb').read())
                if rc != 1 or after != before or 'not its log' not in err:
                    bump('FAIL_stray_wal'); print('stray', cmd, rc, err[:200])
                else: bump('stray_wal_refused')
            bump('damaged_stray_wal'); continue
        # readable by rowid
        readable = 0
        try:
            c = sqlite3.connect(f'file:{db}?immutable=1', uri=True)
            for i in range(1, highest + 1):
                try:
                    r = c.execute("SELECT DisplayName, Statement, DLL, Line, typeof(LibID)='integer' AND APITypeID IN (1,2,3,4) FROM APIStatements WHERE id=?", (i,)).fetchone()
                    if r and r[4] == 1: readable += 1
                except sqlite3.DatabaseError:
                    pass
            c.close()
        except sqlite3.DatabaseError:
            pass
        rc, out, err = cli(db, 'repair')
        bump('damaged_' + kind)
        if rc != 0:
            bump('repair_refused'); print('repair rc', rc, kind, err[:200]); continue
        c = sqlite3.connect(db)
        kept = c.execute('SELECT count(*) FROM APIStatements').fetchone()[0]
        ok = c.execute('PRAGMA integrity_check').fetchone()[0]
        c.close()
        bump('items_readable', readable); bump('items_kept', kept); bump('items_original', total)
        if kept < readable:
            bump('FAIL_kept_below_readable'); print('kept < readable', kind, kept, readable)
            shutil.copy(db + '.damaged', os.path.join(W, f'fail_{case}.mdb'))
        if ok != 'ok': bump('FAIL_integrity')
        if kept < total and 'could not read' not in err and 'left out' not in err and 'Some of' not in err:
            bump('FAIL_loss_untold'); print('untold', kind, kept, total, err[:300])
        if kept < total: bump('repairs_with_loss')
        lr, _ = libraries(db)
        if lr is None: bump('FAIL_open_after_repair')
        # second repair keeps the first copy
        if case % 5 == 0:
            first = open(db + '.damaged', 'rb').read() if os.path.exists(db + '.damaged') else None
            b2 = bytearray(open(db, 'rb').read()); pg = len(b2) // 4096 // 2; b2[pg*4096+100:pg*4096+140] = b'\x55'*40
            open(db, 'wb').write(b2)
            cli(db, 'repair')
            if first is not None and open(db + '.damaged', 'rb').read() != first: bump('FAIL_first_copy_overwritten')
            else: bump('second_repairs')

random.seed(31)
os.makedirs(W, exist_ok=True)
if DURATION['kill'] > 0:
    t = time.time(); kills(); stats['kill_seconds'] = round(time.time() - t)
if DURATION['conc'] > 0:
    t = time.time(); concurrency(); stats['conc_seconds'] = round(time.time() - t)
t = time.time(); damaged(); stats['damage_seconds'] = round(time.time() - t)
print(json.dumps(stats, indent=1, sort_keys=True))
