"""Running the project's programs from the whole-program tests: where the
binaries are, a fresh working folder per case, one-shot runs, and an engine
driven line by line over pipes.

The binaries are looked for in VMZ_BIN_DIR (CTest sets it to the build's bin
folder), else in build/bin of this checkout, so a test file also runs by
hand:  VMZ_BIN_DIR=build/bin python3 -m unittest -v protocol_session_test
(with tests/support and the test's folder on PYTHONPATH).

The same tests run the Windows build: when the folder holds
vellamordaine.exe, the programs are the .exe files, started through the
command in VMZ_LAUNCHER (CTest of the Windows build sets it to wine), and
an engine talking over pipes gets a Windows pipe from pipe_relay.exe, as
WinBoard gives it one (or, asked for, the test's own Unix pipe, as xboard
running "wine vellamordaine.exe" gives it). Their text output is compared with its Windows line
ends turned into line feeds.
"""
import os
import queue
import resource
import shlex
import shutil
import subprocess
import sys
import tempfile
import threading
import time

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BIN_DIR = os.path.abspath(os.environ.get("VMZ_BIN_DIR") or os.path.join(SOURCE_DIR, "build", "bin"))
WINDOWS = os.path.exists(os.path.join(BIN_DIR, "vellamordaine.exe"))
_EXE = ".exe" if WINDOWS else ""
ENGINE = os.path.join(BIN_DIR, "vellamordaine" + _EXE)
VMZTOOL = os.path.join(BIN_DIR, "vmztool" + _EXE)
PIPE_RELAY = os.path.join(BIN_DIR, "pipe_relay.exe")
LAUNCHER = shlex.split(os.environ.get("VMZ_LAUNCHER", ""))
# Under Wine, the host's file system is drive Z:.
UNDER_WINE = WINDOWS and bool(LAUNCHER) and os.path.basename(LAUNCHER[0]).startswith("wine")

# Wine now and then fails to start a program at all (about once in a few
# thousand starts on a loaded machine): the launcher ends with status 1 and
# the program has written nothing. None of the project's programs ends so
# while it has work: each says why it stops, or has written something
# before. Such a start is made again, at most this often, and said so on
# standard error; whatever the program does once it runs stands.
WINE_START_RETRIES = 2


def _wine_failed_to_start(status, wrote_nothing):
    return UNDER_WINE and status == 1 and wrote_nothing


def _note_restart(args):
    sys.stderr.write("engine_process: Wine did not start %s (status 1, no output); "
                     "starting it again\n" % os.path.basename(args[0]))


def command(args):
    """The command line that runs args: a Windows program through the
    launcher, anything else as it is."""
    args = list(args)
    if args and args[0].endswith(".exe"):
        return LAUNCHER + args
    return args


def engine_command_line(args=()):
    """The engine's command line as one string, for a client that starts the
    engine itself (polyglot): on Windows with the launcher and a Windows
    pipe, as EngineProcess starts it."""
    line = [ENGINE, *args]
    if WINDOWS:
        line = command([PIPE_RELAY, *line])
    return shlex.join(line)


def program_path(path):
    """A host path as the program under test sees it: on Wine, Z: and
    backslashes."""
    return "Z:" + path.replace("/", "\\") if UNDER_WINE else path


def native_separators(path):
    """A path the program was given, as it uses it: with backslashes on
    Windows (the programs accept either separator)."""
    return path.replace("/", "\\") if WINDOWS else path


def program_text(data):
    """Output of a program under test as text: latin-1, with Windows line
    ends as line feeds."""
    text = data.decode("latin-1")
    return text.replace("\r\n", "\n") if WINDOWS else text


class WorkFolder:
    """A fresh temporary folder, removed again when the `with` block ends
    (or at close())."""

    def __init__(self, prefix="vmz-test-"):
        self.path = os.path.realpath(tempfile.mkdtemp(prefix=prefix))

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        shutil.rmtree(self.path, ignore_errors=True)

    def file(self, name):
        return os.path.join(self.path, name)

    def write(self, name, data):
        """Writes text (str) or bytes to the named file."""
        with open(self.file(name), "wb" if isinstance(data, bytes) else "w") as f:
            f.write(data)

    def read(self, name, binary=False):
        """The file's contents, or None: latin-1 text with line feeds for
        the line ends (a Windows program writes text files with CR LF), or
        the bytes as they are when binary."""
        if not os.path.exists(self.file(name)):
            return None
        with open(self.file(name), "rb") as f:
            data = f.read()
        return data if binary else program_text(data)

    def empty_book(self):
        """Protocol mode loads the opening book; an empty one will do."""
        self.write("VMZ_book.bin", b"")


def run_program(args, cwd=None, input=None, timeout=300, memory_limit=None, text=False):
    """Runs a program to its end with standard input from `input` (nothing
    when None) and returns the CompletedProcess with both outputs captured;
    with text=True they are decoded as latin-1. memory_limit caps the
    address space in bytes."""
    def limit_memory():
        resource.setrlimit(resource.RLIMIT_AS, (memory_limit, memory_limit))

    for attempt in range(WINE_START_RETRIES + 1):
        proc = subprocess.run(command(args), cwd=cwd, input=input,
                              stdin=subprocess.DEVNULL if input is None else None,
                              capture_output=True, timeout=timeout,
                              preexec_fn=limit_memory if memory_limit else None)
        wrote_nothing = not proc.stdout and not proc.stderr
        if attempt == WINE_START_RETRIES or not _wine_failed_to_start(proc.returncode,
                                                                      wrote_nothing):
            break
        _note_restart(args)
    if text:
        proc.stdout = program_text(proc.stdout)
        proc.stderr = program_text(proc.stderr)
    return proc


def run_tool(*args, cwd=None, timeout=300):
    """vmztool with the given arguments; outputs as text."""
    return run_program([VMZTOOL, *args], cwd=cwd, timeout=timeout, text=True)


def engine_table_log(ztv_dir):
    """The engine started in a fresh folder with this table folder, logging
    at level 2, and told to quit at once: its exit status and its log."""
    with WorkFolder(prefix="vmz-tables-home-") as home:
        home.write("VMZ.cfg", f"USE_LOGFILE 2\nZTV_DIR {ztv_dir}\nHASH_SIZE_EXPONENT 12\n")
        home.empty_book()
        engine = run_program([ENGINE], input=b"quit\n", cwd=home.path, timeout=60, text=True)
        return engine.returncode, home.read("VMZ.log") or ""


class EngineProcess:
    """One running program talking over pipes; its output lines are gathered
    by a thread so that a test can wait for a line with a timeout."""

    def __init__(self, folder, args=(), program=ENGINE, env=None, relay=True):
        """env: extra environment variables for the program. relay=False
        gives a Windows program this process's own pipe (under Wine a Unix
        pipe, as any Unix parent gives it) instead of a Windows one."""
        self.folder = folder
        line = [program, *args]
        if program.endswith(".exe") and relay:
            line = [PIPE_RELAY, *line]
        self._args = line
        self._env = dict(os.environ, **env) if env else None
        # Everything written to the program, for a start made again.
        self._sent = []
        self.restarts = 0
        self.lines = []
        self._start()

    def _start(self):
        self.proc = subprocess.Popen(command(self._args), cwd=self.folder, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     env=self._env)
        self.queue = queue.Queue()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.proc.stdout:
            self.queue.put(program_text(raw).rstrip("\n"))
        self.queue.put(None)

    def _restarted(self):
        """Starts the program again, with all that was sent to it, when Wine
        failed to start it (see WINE_START_RETRIES); True when it did."""
        if self.lines or self.restarts >= WINE_START_RETRIES:
            return False
        try:
            status = self.proc.wait(5)
        except subprocess.TimeoutExpired:
            return False
        if not _wine_failed_to_start(status, True):
            return False
        _note_restart(self._args)
        self.restarts += 1
        self.close()
        self._start()
        try:
            for data in self._sent:
                self.proc.stdin.write(data)
            self.proc.stdin.flush()
        except BrokenPipeError:
            pass  # this start failed too: the reads find its end
        return True

    def _ended(self):
        status = self.proc.poll()
        return "program ended (status %s); last lines: %r" % (status, self.lines[-8:])

    def _take(self, timeout):
        """The next output line, None when the program has ended (after a
        failed start, the line of the program started again); raises
        queue.Empty when none comes in time."""
        while True:
            line = self.queue.get(timeout=timeout)
            if line is not None or not self._restarted():
                return line

    def send(self, *lines, raw=None):
        """Sends the lines (each with a line feed), or the raw bytes."""
        data = raw if raw is not None else "".join(line + "\n" for line in lines).encode()
        self._sent.append(data)
        try:
            self.proc.stdin.write(data)
            self.proc.stdin.flush()
        except BrokenPipeError:
            # The program has ended: a failed start is made again (and gets
            # this line too); any other end is the test's to see.
            self.proc.wait()
            if not self._restarted():
                raise

    def next_line(self, timeout=60):
        """The next output line; fails the test when none comes in time or
        the program has ended."""
        try:
            line = self._take(timeout)
        except queue.Empty:
            raise AssertionError("timed out waiting for a line; last lines: %r" % self.lines[-8:])
        if line is None:
            raise AssertionError(self._ended())
        self.lines.append(line)
        return line

    def expect(self, wanted, timeout=30):
        """Reads lines until one equals `wanted` (a string) or matches it (a
        compiled pattern); returns that line or its match."""
        deadline = time.time() + timeout
        while True:
            try:
                line = self._take(max(0.01, deadline - time.time()))
            except queue.Empty:
                raise AssertionError("timed out waiting for %r; last lines: %r" % (wanted, self.lines[-8:]))
            if line is None:
                raise AssertionError("%s, while waiting for %r" % (self._ended(), wanted))
            self.lines.append(line)
            if isinstance(wanted, str):
                if line == wanted:
                    return line
            else:
                m = wanted.search(line)
                if m:
                    return m

    def settle(self, seconds=0.3):
        """The lines that arrive within a short time."""
        got = []
        deadline = time.time() + seconds
        while time.time() < deadline:
            try:
                line = self._take(max(0.01, deadline - time.time()))
            except queue.Empty:
                break
            if line is None:
                break
            self.lines.append(line)
            got.append(line)
        return got

    def sync(self):
        """Waits until every line sent so far has been handled: an unknown
        command is answered in order."""
        self.send("sync-marker")
        self.expect("Illegal command(sync-marker)")

    def finish(self, timeout=20):
        """Closes standard input, waits for the end and returns the exit
        status; every line the program wrote is in `lines` afterwards."""
        try:
            self.proc.stdin.close()
        except BrokenPipeError:
            pass
        status = self.proc.wait(timeout)
        self.reader.join(5)
        while not self.queue.empty():
            line = self.queue.get_nowait()
            if line is None:
                break
            self.lines.append(line)
        return status

    def close(self):
        """Ends the program if it still runs and closes the pipes."""
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        for stream in (self.proc.stdin, self.proc.stdout):
            try:
                stream.close()
            except (OSError, ValueError):
                pass
