# The module's file I/O proxy against daru-host's side of the kernel's
# dynamic file system, while the module runs on the sample main board: the
# module registers its sample proxy "/dynfs/test/dynfile.LOG" (row 12), its
# server task "tDynFsLog" runs, and the host reads the file through the
# proxy; an open of a row no proxy serves is answered -1 with errno 14, one
# of a row outside the table -1 with errno 22. The file reads the same a
# second time (every open is closed again).
import signal


def run(t):
    board, host = t.start_sample_module()
    t.check("tDynFsLog" in host.thread_names(), "no task tDynFsLog in %s" % host.thread_names())
    host.send("dynfs")
    host.expect("host: dynfs: row 12 /dynfs/test/dynfile.LOG", timeout=10)
    for _ in range(2):
        host.send("dynfs /dynfs/test/dynfile.LOG")
        host.expect("host: dynfs: /dynfs/test/dynfile.LOG: hello D world!", timeout=20)
    host.send("dynfs row 10")
    host.expect("host: dynfs: row 10: open result -1 errno 14", timeout=20)
    host.send("dynfs row 13")
    host.expect("host: dynfs: row 13: open result -1 errno 22", timeout=20)
    host.send("dynfs /dynfs/virtual/sys/log/Com.Log")
    host.expect("host: dynfs: /dynfs/virtual/sys/log/Com.Log: not a proxied file", timeout=10)
    t.stop_cleanly(host, signal.SIGINT)
    board.send("quit")
    t.wait_clean_exit(board, timeout=10)
