"""Reader of the namespace table files.

A table file describes the element classes of one namespace, one statement per
line ('#' starts a comment):

    namespace <prefix> <namespace id>

    abstract <class> <class id>
      attr <name> <name id> <type> [opt]
      child <element> <name id> <class> <class id> single|repeated

    element <qualified element> <name id> <class> <class id>
      base <abstract class> <class id>
      key attribute <name> | key position | key composite <name>... | key custom
      numid <attribute>
      content <type>
      anycontent
      root
      attr <index> <name> <name id> <type> [opt] [key] [inherited] [secret]
      attr <index> -
      child <index> <element> <name id> <class> <class id> single|repeated
            [inherited] [nocount] [count=<accessor>]
      child <index> -

'secret' marks a value (a password hash, a signature) that is carried through
documents but never shown in traces or dumps.

The reader checks only the form of each line; the model checks what the
statements mean together. Every error names the file and the line.
"""


class TableError(Exception):
    def __init__(self, file, line, message):
        super().__init__('%s:%d: %s' % (file, line, message))
        self.file = file
        self.line = line
        self.message = message


TYPE_CODES = {
    'tCompressedPath': 1, 'stringid': 2, 'SCL_STRING': 3, 'tSclVersion': 4,
    'tTextRef': 5, 'Int8': 6, 'Uint8': 7, 'Int16': 8, 'Uint16': 9, 'Int32': 10,
    'Uint32': 11, 'Int64': 12, 'Uint64': 13, 'Real32': 14, 'double': 15,
    'bool': 16, 'UTCtime': 17, 'tBLOB': 18, 'tBinData': 19, 'tDaRef': 20,
    'extversion': 21, 'decimal': 22,
}


class Stmt:
    """One statement: its keyword, its fields and where it stands."""

    def __init__(self, file, line, keyword, fields):
        self.file = file
        self.line = line
        self.keyword = keyword
        self.fields = fields

    def error(self, message):
        return TableError(self.file, self.line, message)


class RawBlock:
    """An 'abstract' or 'element' statement with the statements under it."""

    def __init__(self, head):
        self.head = head
        self.body = []


class RawTable:
    def __init__(self, file):
        self.file = file
        self.namespace = None      # Stmt
        self.blocks = []           # RawBlock


def parse_int(stmt, text, what, low=None, high=None):
    try:
        value = int(text, 10)
    except ValueError:
        raise stmt.error('%s must be a decimal number, not "%s"' % (what, text))
    if (low is not None and value < low) or (high is not None and value > high):
        raise stmt.error('%s %d out of range %s..%s' % (what, value, low, high))
    return value


def parse_type(stmt, text):
    if text not in TYPE_CODES:
        raise stmt.error('unknown value type "%s"' % text)
    return TYPE_CODES[text]


BLOCK_KEYWORDS = ('abstract', 'element')
BODY_KEYWORDS = ('base', 'key', 'numid', 'content', 'anycontent', 'root', 'attr', 'child')


def parse_text(file, text):
    """Splits a table text into statements; raises TableError on bad lines."""
    table = RawTable(file)
    block = None
    for number, raw in enumerate(text.splitlines(), 1):
        content = raw.split('#', 1)[0]
        fields = content.split()
        if not fields:
            continue
        stmt = Stmt(file, number, fields[0], fields[1:])
        indented = content[:1].isspace()
        if stmt.keyword == 'namespace':
            if table.namespace is not None:
                raise stmt.error('second namespace statement')
            if len(stmt.fields) != 2:
                raise stmt.error('namespace needs a prefix and a namespace id')
            table.namespace = stmt
        elif stmt.keyword in BLOCK_KEYWORDS:
            if indented:
                raise stmt.error('%s must start in the first column' % stmt.keyword)
            if table.namespace is None:
                raise stmt.error('%s before the namespace statement' % stmt.keyword)
            block = RawBlock(stmt)
            table.blocks.append(block)
        elif stmt.keyword in BODY_KEYWORDS:
            if block is None or not indented:
                raise stmt.error('%s outside an element or abstract block' % stmt.keyword)
            block.body.append(stmt)
        else:
            raise stmt.error('unknown statement "%s"' % stmt.keyword)
    if table.namespace is None:
        raise TableError(file, 1, 'no namespace statement')
    return table


def parse_file(path):
    with open(path, encoding='utf-8') as handle:
        return parse_text(path, handle.read())
