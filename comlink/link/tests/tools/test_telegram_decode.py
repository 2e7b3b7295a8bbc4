#!/usr/bin/env python3
"""Independent decoder of ComLink telegrams, written from the layout tables
(every integer least significant byte first, no gaps). Runs the dump tool,
which builds each telegram with the module's own code from fixed inputs,
and checks every field against those inputs."""
import argparse
import os
import struct
import subprocess
import sys

LINK = struct.Struct('<HHIIIIH')  # type, handle, time low, time high, key, length, service code
FAILS = []


def check(name, got, want):
    if got != want:
        FAILS.append(f'{name}: got {got!r}, want {want!r}')


def link(data, name):
    check(f'{name} total length field', LINK.unpack_from(data, 0)[5], len(data))
    return LINK.unpack_from(data, 0)


def cstr(field):
    return field.split(b'\0', 1)[0].decode()


def main():
    p = argparse.ArgumentParser()
    p.add_argument('--dump', required=True)
    p.add_argument('--work', required=True)
    a = p.parse_args()
    os.makedirs(a.work, exist_ok=True)
    subprocess.run([a.dump, a.work], check=True)
    read = lambda n: open(os.path.join(a.work, n), 'rb').read()

    d = read('connect_request.bin')
    check('connect request size', len(d), 22)
    t = link(d, 'connect request')
    check('connect request', (t[0], t[1], t[2], t[3], t[6]), (258, 0x1234, 0x11111111, 0x22222222, 2))
    key = t[4]

    d = read('connect_reply.bin')
    check('connect reply size', len(d), 25)
    t = link(d, 'connect reply')
    check('connect reply', (t[0], t[2], t[3], t[4], t[6]), (514, 0x11111111, 0x22222222, key, 2))
    check('connect reply handle', struct.unpack_from('<H', d, 22)[0], 0x0101)

    d = read('seturcb_request.bin')
    check('SETURCBVALUES size', len(d), 197)
    t = link(d, 'SETURCBVALUES')
    check('SETURCBVALUES header', t[:5] + (t[6],), (6, 0x0101, 0x33333333, 0x44444444, 77, 27))
    check('SETURCBVALUES handle and session', struct.unpack_from('<Ii', d, 22), (0x0101, 5))
    check('SETURCBVALUES body', d[30:], bytes(i & 0xFF for i in range(167)))

    d = read('result_only.bin')
    check('result-only size', len(d), 31)
    t = link(d, 'result-only')
    check('result-only header', (t[0], t[4], t[6]), (257, 77, 27))
    check('result-only error', d[30], 12)

    d = read('get_file_start.bin')
    check('GetFileStart size', len(d), 120)
    t = link(d, 'GetFileStart')
    check('GetFileStart header', t[:5] + (t[6],), (242, 0, 0x55555555, 0x66666666, 255, 4))
    handle, session = struct.unpack_from('<Ii', d, 22)
    check('GetFileStart handle, session', (handle, session), (0x0101, 9))
    check('GetFileStart name', d[30:94], bytes(64))
    check('GetFileStart tail', struct.unpack_from('<IIIIIIH', d, 94), (2, 0x0201, 0x0301, 0x0301, 4, 0, 7))

    d = read('get_file_end.bin')
    check('GetFileEnd size', len(d), 299)
    t = link(d, 'GetFileEnd')
    check('GetFileEnd header', t[:5] + (t[6],), (243, 0, 0, 0, 255, 22))
    check('GetFileEnd fields', struct.unpack_from('<IiIIHH', d, 22), (0x0101, 9, 0x0401, 0x0401, 7, 0))
    check('GetFileEnd name', cstr(d[42:299]), 'rec7')
    check('GetFileEnd name terminated', d[298], 0)

    d = read('file_created.bin')
    t = link(d, 'file created')
    check('file created header', (t[0], t[6]), (538, 4))
    check('file created fields', struct.unpack_from('<iIII', d, 22), (9, 0x0201, 4, 1))
    check('file created first', cstr(d[38:295]), '/main/rec7.cfg')
    check('file created second', cstr(d[295:]), '/main/rec7.dat')
    check('file created ends with zero', d[-1], 0)

    d = read('report.bin')
    t = link(d, 'report')
    check('report header', (t[0], t[6]), (260, 62))
    opt, ref_len = struct.unpack_from('<HI', d, 22)
    check('report option fields', opt, 0x0021)
    check('report reference', d[28:28 + ref_len], b'LD/r')
    check('report body', d[28 + ref_len:], bytes([0xEE]) * 20)

    for f in FAILS:
        print('FAIL', f)
    print('checked', 'with', len(FAILS), 'failures')
    return 1 if FAILS else 0


if __name__ == '__main__':
    sys.exit(main())
