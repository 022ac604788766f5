# Writes a mailbox of count messages made by Python's email library, with
# CR LF lines and the given text after "From " on each separator line.
# Usage: make_mailbox.py PATH SEPARATOR COUNT
import email.message
import mailbox
import sys

path, separator, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
mailbox.linesep = b'\r\n'
box = mailbox.mbox(path)
for i in range(count):
    m = email.message.EmailMessage()
    m['From'] = 'a%d@example.com' % i
    m['To'] = 'b@example.com'
    m['Subject'] = 'Message %d' % i
    m.set_content(('Line %d of the body.\n' % i) * (i * 40 + 1))
    mm = mailbox.mboxMessage(m)
    mm.set_from(separator)
    box.add(mm)
box.flush()
box.close()
