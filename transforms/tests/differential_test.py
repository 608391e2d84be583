#!/usr/bin/env python3
"""Differential test of the transforms against Python's own libraries:
urllib.parse, html, json, bytes.hex/fromhex, base64, hashlib, str.split and
datetime with email.utils. Each transform gets a table of cases and a few
hundred random inputs (seeded, so a failure repeats); the driver runs them
all in one process.

Usage: differential_test.py DRIVER
"""
import base64
import datetime
import email.utils
import hashlib
import html
import json
import random
import re
import subprocess
import sys
import urllib.parse

UTC = datetime.timezone.utc
EPOCH = datetime.datetime(1970, 1, 1, tzinfo=UTC)
ERR = object()  # the reference says the input must fail


def b(s):
    return s.encode('utf-8', 'surrogatepass') if isinstance(s, str) else s


def trimmed_fraction(nanos):
    return ('.' + ('%09d' % nanos).rstrip('0')) if nanos else ''


# --- references -----------------------------------------------------------

def ref_url_decode(s):
    if re.search(r'%(?![0-9a-fA-F]{2})', s):
        return ERR
    try:
        return urllib.parse.unquote_to_bytes(s).decode('utf-8')
    except UnicodeDecodeError:
        return ERR


def accepted_url(s):
    t = s.strip()
    if not t or re.search(r'[\s\x00-\x1f\x7f]', t):
        return None
    rest = t.split('#', 1)[0]
    has_query = '?' in rest
    rest = rest.split('?', 1)[0]
    if not (re.match(r'[A-Za-z][A-Za-z0-9+.-]*:', rest) or rest.startswith('/') or has_query):
        return None
    return t


def ref_url_parse(s):
    t = accepted_url(s)
    if t is None:
        return ERR
    try:
        u = urllib.parse.urlsplit(t)
        port = u.port
    except ValueError:
        return ERR
    fields = [u.scheme or None, u.username, u.password, u.hostname, port, u.path,
              u.fragment if '#' in t else None]
    pairs = urllib.parse.parse_qsl(u.query, keep_blank_values=True)
    return fields, pairs


def ref_json_unescape(s):
    t = s.strip(' \t\n\r\x0b\x0c')
    try:
        v = json.loads(t) if t.startswith('"') else json.loads('"' + t + '"')
        if not isinstance(v, str):
            return ERR
        v.encode('utf-8')
        return v
    except (ValueError, UnicodeEncodeError):
        return ERR


def ref_hex_decode(s):
    if re.search(r'[^0-9a-fA-F \t\n\r\x0b\x0c:]', s):
        return ERR
    try:
        return bytes.fromhex(s.replace(':', ' '))
    except ValueError:
        return ERR


def ref_b64_decode(s):
    if re.search(r'[^A-Za-z0-9\-_= \t\n\r\x0b\x0c]', s):
        return ERR
    t = re.sub(r'[ \t\n\r\x0b\x0c]', '', s)
    if '=' in t:
        if len(t) % 4 or not re.fullmatch(r'[A-Za-z0-9\-_]*={1,2}', t):
            return ERR
    elif len(t) % 4 == 1:
        return ERR
    else:
        t += '=' * (-len(t) % 4)
    try:
        return base64.b64decode(t, altchars=b'-_', validate=True)
    except ValueError:
        return ERR


def ref_unix_to_date(s):
    t = s.strip()
    m = re.fullmatch(r'([+-]?)(\d*)(?:\.(\d*))?', t)
    if not m or (not m.group(2) and not m.group(3)):
        return ERR
    sign, whole, frac = m.group(1), m.group(2) or '0', m.group(3) or ''
    value = int(whole)
    if len(str(value)) > 19:
        return ERR
    digits = 9 if value < 10**11 else 6 if value < 10**14 else 3 if value < 10**17 else 0
    ns = value * 10**digits + (int((frac + '0' * digits)[:digits]) if digits else 0)
    if sign == '-':
        ns = -ns
    seconds, nanos = divmod(ns, 10**9)
    try:
        dt = EPOCH + datetime.timedelta(seconds=seconds)
    except OverflowError:
        return ERR
    if not 1 <= dt.year <= 9999:
        return ERR
    return dt.strftime('%Y-%m-%dT%H:%M:%S').rjust(19, '0') + trimmed_fraction(nanos) + 'Z'


def unix_of(dt, nanos=None):
    if dt.tzinfo is None:
        dt = dt.replace(tzinfo=UTC)
    delta = dt - EPOCH
    total = (delta.days * 86400 + delta.seconds) * 10**9 + (nanos if nanos is not None else delta.microseconds * 1000)
    seconds, frac = divmod(total, 10**9)
    if frac and seconds < 0:
        mag = -total
        return '-%d%s' % (mag // 10**9, trimmed_fraction(mag % 10**9))
    return '%d%s' % (seconds, trimmed_fraction(frac))


def ref_date_to_unix(s):
    t = s.strip()
    if re.match(r'\d{4}-', t):
        if not re.fullmatch(r'\d{4}-\d\d-\d\d([Tt ]\d\d:\d\d(:\d\d([.,]\d+)?)?([Zz]|[+-]\d\d(:?\d\d)?)?)?', t):
            return ERR
        try:
            dt = datetime.datetime.fromisoformat(t.replace('t', 'T').replace('z', 'Z'))
        except ValueError:
            return ERR
        if dt.tzinfo is not None and (dt - EPOCH).days < -719162:
            return ERR
        return unix_of(dt)
    try:
        dt = email.utils.parsedate_to_datetime(t)
    except (TypeError, ValueError, IndexError):
        return ERR
    return unix_of(dt)


def count(s):
    return '%d %d %d %d' % (s.count('\n') + 1, len(s.split()), len(s), len(b(s)))


REFERENCES = {
    'url-encode': lambda s: urllib.parse.quote(b(s), safe='-._~'),
    'url-decode': ref_url_decode,
    'url-parse': ref_url_parse,
    'html-escape': lambda s: html.escape(s, quote=True).replace('&#x27;', '&#39;'),
    'html-unescape': html.unescape,
    'json-escape': lambda s: json.dumps(s, ensure_ascii=False),
    'json-unescape': ref_json_unescape,
    'hex-encode': lambda s: b(s).hex(),
    'hex-decode': ref_hex_decode,
    'base64url-encode': lambda s: base64.urlsafe_b64encode(b(s)).rstrip(b'=').decode(),
    'base64url-decode': ref_b64_decode,
    'md5': lambda s: hashlib.md5(b(s)).hexdigest(),
    'sha1': lambda s: hashlib.sha1(b(s)).hexdigest(),
    'sha256': lambda s: hashlib.sha256(b(s)).hexdigest(),
    'sha512': lambda s: hashlib.sha512(b(s)).hexdigest(),
    'count': count,
    'unix-to-date': ref_unix_to_date,
    'date-to-unix': ref_date_to_unix,
}

# --- inputs ---------------------------------------------------------------

TABLE = {
    'url-encode': ['', 'abc', 'a b&c=d/e?f#g', '-._~', 'é€😀', '100%', '\x00\x7f'],
    'url-decode': ['', 'a%20b', '%e2%82%ac', '%E2%82%AC', 'a+b', '%', '%2', '%zz', 'a%2', '%ff', '%C3', 'ok%41%42'],
    'url-parse': ['https://user:pw@Example.COM:8080/a/b?x=1&y=2&x=3#frag', 'http://[::1]:80/', '/search?q=a+b&empty=&flag',
                  '?a=%C3%A9', 'mailto:someone@example.com', 'file:///etc/hosts', 'http://host:99999/', 'http://host:abc/',
                  'hello world', 'just-text', '', 'http://[::1/', 'https://example.com', 'HTTP://A.b/?%FF=1',
                  'http://h/?a=1&&b=2', 'http://h/#', '  https://trim.me/  '],
    'html-escape': ['', '<a href="x">Tom & Jerry\'s</a>', 'plain'],
    'html-unescape': ['&amp;&lt;&gt;&quot;&#39;', '&amp', '&ampx', '&notit;', '&notin;', '&copy2024', '&#128;', '&#x80;',
                      '&#0;', '&#xD800;', '&#x110000;', '&#99999999999999999999;', '&#xFFFF;', '&#1;', '&#13;', '&#x1F600;',
                      '&#', '&#x;', '&#xyz', '& amp;', '&;', '&CounterClockwiseContourIntegral;', '&NotNestedGreaterGreater;',
                      '&unknown;', '&AMP;', '&ThickSpace;', '&éacute;', '&&amp;', 'a&b', '&lt&gt'],
    'json-escape': ['', 'say "hi"\n', 'back\\slash', '\x00\x01\x1f\x7f', 'tab\there', 'é😀', '\u2028'],
    'json-unescape': ['"abc"', 'abc', '"a\\nb"', 'a\\u00e9b', '"\\ud83d\\ude00"', '"\\ud83d"', '"\\ude00"', '"\\q"', '"abc',
                      'a"b', '"a" x', '  "trimmed"  ', '"\\/"', '"\\u12"', '"a\tb"', '', '"', 'end\\'],
    'hex-encode': ['', 'abc', '\x00\xff'],
    'hex-decode': ['', '616263', '61 62 63', 'de:ad:be:ef', 'DEADbeef', '6', '6 1', '6g', '61\n62\r\n', 'zz'],
    'base64url-encode': ['', 'f', 'fo', 'foo', 'foob', 'fooba', 'foobar', '\xfb\xff'],
    'base64url-decode': ['', 'Zg', 'Zg==', 'Zm8', 'Zm8=', 'Zm9v', 'Z', 'Zg=', 'Z===', 'Zg==Zg', '-_-_', '+/+/', 'Zm 9v\n',
                         'Zm9v=', 'Zg=x', '!!!!'],
    'md5': ['', 'abc', 'é'],
    'sha1': ['', 'abc'],
    'sha256': ['', 'abc'],
    'sha512': ['', 'abc'],
    'count': ['', 'one', 'one two\nthree', 'a\n', '\n\n', '  spaced   out  ', 'tab\tsep\u00a0nbsp', 'x\u3000y'],
    'unix-to-date': ['1234567890', '1234567890123', '1234567890123456', '1234567890123456789', '0', '-1', '1.5', '-1.5',
                     '1234567890.123', '1234567890123.5', '.5', '99999999999', '253402300799', '253402300800', '-62135596800',
                     '-62135596801', 'abc', '', '1e9', '12:30', '+42', '  7  ', '00000000000000000000001',
                     '99999999999999999999'],
    'date-to-unix': ['2009-02-13', '2009-02-13T23:31:30Z', '2009-02-13 23:31:30', '2009-02-13t23:31:30z', '2009-02-13T23:31:30.5Z',
                     '2009-02-13T23:31:30,25+01:00', '2009-02-13T23:31:30-0530', '2009-02-13T23:31:30+01', '2009-02-30',
                     '2009-13-01', '2009-02-13T24:00:00Z', '1969-12-31T23:59:59.5Z', 'Fri, 13 Feb 2009 23:31:30 +0000',
                     '13 Feb 2009 23:31:30 GMT', 'Fri, 13 Feb 2009 23:31 EST', 'Friday, 13-Feb-09 23:31:30 GMT',
                     'Fri Feb 13 23:31:30 2009', 'Fri, 13 Feb 09 23:31:30 +0100', 'not a date', '', '0001-01-01',
                     '9999-12-31T23:59:59Z', '2009-02-13T23:31:30.123456Z', '2009-02-13T23:31:30+25:00'],
}


def rand_text(rng, alphabet, n):
    return ''.join(rng.choice(alphabet) for _ in range(rng.randint(0, n)))


def random_inputs(op, rng):
    plain = 'abcXYZ019 -._~!*"\'<>&;#%=+/?:@[]\\\t\né€😀\u00a0'
    if op in ('url-encode', 'html-escape', 'json-escape', 'hex-encode', 'base64url-encode', 'md5', 'sha1', 'sha256', 'sha512'):
        return [rand_text(rng, plain + '\x00\x01\x1f\x7f', 40) for _ in range(300)]
    if op == 'url-decode':
        return [rand_text(rng, 'ab+ %2Fc3e8A9Z' + 'é', 20) for _ in range(200)] + \
               [urllib.parse.quote(rand_text(rng, plain, 20)) for _ in range(100)]
    if op == 'url-parse':
        out = []
        for _ in range(300):
            scheme = rng.choice(['http', 'HTTPS', 'ftp', 'x+y-z.w', ''])
            user = rng.choice(['', 'u@', 'u:p@', ':p@', 'a%20b:c@'])
            host = rng.choice(['example.com', 'EXAMPLE.org', '[::1]', '[2001:DB8::1]', '127.0.0.1', ''])
            port = rng.choice(['', ':80', ':65535', ':65536', ':', ':x'])
            path = rng.choice(['', '/', '/a/b', '/a%20b', '/a:b'])
            query = rng.choice(['', '?', '?a=1', '?a=1&b=2&a=3', '?x=a+b&y=%C3%A9&z', '?=v&k=', '?a=1&&b'])
            frag = rng.choice(['', '#', '#top', '#a?b'])
            auth = '//' + user + host + port if rng.random() < 0.8 else ''
            out.append((scheme + ':' if scheme else '') + auth + path + query + frag)
        out += [rand_text(rng, 'ab:/?#&=+%2 ', 20) for _ in range(100)]
        return out
    if op == 'html-unescape':
        names = ['amp', 'lt', 'gt', 'quot', 'copy', 'not', 'notin', 'eacute', 'Eacute', 'nbsp', 'hellip', 'x', '#38', '#x26',
                 '#X41', '#128', '#0', '#xd800', '#65', 'ampx', 'lt;x', 'sup2', 'frac12', 'ThickSpace']
        return [''.join(rng.choice(['&' + rng.choice(names) + rng.choice([';', '', ' ']), rng.choice('ab &;#<é')])
                        for _ in range(rng.randint(0, 10))) for _ in range(400)]
    if op == 'json-unescape':
        return [rng.choice(['', '"']) + rand_text(rng, ['a', 'é', ' ', '\\n', '\\"', '\\\\', '\\u00e9', '\\ud83d\\ude00',
                                                         '\\ud83d', '\\x', '"', '\\', '\t', '/', '\\/'], 10) +
                rng.choice(['', '"']) for _ in range(300)]
    if op == 'hex-decode':
        return [rand_text(rng, ['ab', 'C0', '00', ' ', ':', '\n', 'f', 'g'], 12) for _ in range(300)]
    if op == 'base64url-decode':
        return [rand_text(rng, 'AZaz09-_=+/ \n', 16) for _ in range(200)] + \
               [base64.urlsafe_b64encode(rng.randbytes(rng.randint(0, 20))).decode().rstrip('=' if rng.random() < 0.5 else '')
                for _ in range(100)]
    if op == 'count':
        # Each character its own cluster, so len() is the reference.
        return [rand_text(rng, 'ab Z9.\t\n\u00a0\u2003éß€東京\x0b\x0c', 60) for _ in range(300)]
    if op == 'unix-to-date':
        out = []
        for _ in range(300):
            whole = str(rng.choice([rng.randint(0, 10**11), rng.randint(10**11, 10**14), rng.randint(10**14, 10**17),
                                    rng.randint(10**17, 10**19), rng.randint(0, 999)]))
            frac = rng.choice(['', '.', '.' + str(rng.randint(0, 999999))])
            out.append(rng.choice(['', '-', '+']) + whole + frac)
        return out + [rand_text(rng, '0123.-e ', 8) for _ in range(50)]
    if op == 'date-to-unix':
        out = []
        months = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec']
        for _ in range(300):
            dt = EPOCH + datetime.timedelta(seconds=rng.randint(-2 * 10**9, 4 * 10**9))
            form = rng.randrange(4)
            if form == 0:
                s = dt.strftime('%Y-%m-%d')
            elif form == 1:
                frac = rng.choice(['', '.' + str(rng.randint(0, 999999)).rjust(rng.randint(1, 6), '0')[:6]])
                zone = rng.choice(['', 'Z', '+01:00', '-0530', '+09'])
                s = dt.strftime('%Y-%m-%d') + rng.choice('T ') + dt.strftime('%H:%M:%S') + frac + zone
            elif form == 2:
                s = '%s, %d %s %d %s %s' % (dt.strftime('%a'), dt.day, months[dt.month - 1], dt.year, dt.strftime('%H:%M:%S'),
                                            rng.choice(['+0000', 'GMT', '-0800', 'EST', 'PDT', 'UT']))
            else:
                s = '%s %s %2d %s %d' % (dt.strftime('%a'), months[dt.month - 1], dt.day, dt.strftime('%H:%M:%S'), dt.year)
            out.append(s)
        return out + [rand_text(rng, '2009-0213T:Z+ ', 14) for _ in range(50)]
    return []


def main():
    driver = sys.argv[1]
    rng = random.Random(20261218)
    cases = []
    for op, ref in REFERENCES.items():
        for s in TABLE.get(op, []) + random_inputs(op, rng):
            cases.append((op, s))
    cases.append(('hmac-sha256', 'key\x1fThe quick brown fox jumps over the lazy dog'))
    payload = ''.join('%s %s\n' % (op, b(s).hex()) for op, s in cases)
    run = subprocess.run([driver], input=payload.encode(), capture_output=True, check=True)
    answers = run.stdout.decode().splitlines()
    assert len(answers) == len(cases), (len(answers), len(cases))
    failures = 0
    for (op, s), answer in zip(cases, answers):
        status, _, rest = answer.partition(' ')
        if op == 'hmac-sha256':
            import hmac
            expected = hmac.new(b'key', b'The quick brown fox jumps over the lazy dog', hashlib.sha256).hexdigest()
        else:
            expected = REFERENCES[op](s)
        if status == 'ok':
            got = bytes.fromhex(rest)
            if op == 'url-parse':
                parts = got.decode().split(' ')
                dec = [None if p == '-' else p if i == 4 else bytes.fromhex(p).decode() for i, p in enumerate(parts[:7])]
                dec[4] = None if parts[4] == '-' else int(parts[4])
                pairs = [tuple(bytes.fromhex(x).decode() for x in q.split(':')) for q in parts[7:]]
                got = (dec, pairs)
                if expected is not ERR:
                    e_fields, e_pairs = expected
                    # Python says '' where a part is absent; compare those alike.
                    norm = lambda v: '' if v is None else v
                    same = [norm(x) for x in e_fields] == [norm(x) for x in dec] and list(e_pairs) == pairs
                    expected, got = (same, True) if same else (expected, got)
            elif not isinstance(expected, bytes):
                got = got.decode('utf-8', 'surrogateescape')
        else:
            got = ERR
        if got != expected and not (got is ERR and expected is ERR):
            failures += 1
            if failures <= 30:
                print('MISMATCH %s %r: got %r (%s), expected %r' % (op, s, got if got is not ERR else 'error', rest if got is ERR else '', 'error' if expected is ERR else expected))
    print('%d cases, %d mismatches' % (len(cases), failures))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
