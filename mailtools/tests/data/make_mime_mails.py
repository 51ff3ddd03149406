#!/usr/bin/env python3
"""Writes the mails of mime/ the way common mail clients write them, with Python's email
package: subjects as encoded words in several charsets and encodings, texts in base64,
quoted-printable and 8bit, mails in several parts. Run it again after changing a mail here;
the files are kept in the repository so that the tests need no Python."""
import base64
import os
from email import policy
from email.charset import BASE64, QP, Charset
from email.generator import BytesGenerator
from email.header import Header
from email.message import EmailMessage, Message
from email.mime.application import MIMEApplication
from email.mime.message import MIMEMessage
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText
from email import base64mime, quoprimime

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "mime")
SUBJECT = "计算机文化基础期末考试"
# The subject header of the lab's own mail client: the subject as a gb2312 base64 word.
LAB_SUBJECT = "=?gb2312?B?vMbL47v6zsS7r7v5tKHG2sSpv7zK1A==?="
ANSWER = "07 计算机文化基础期末考试作业，张三，附件是答卷。\n"
CRLF = policy.compat32.clone(linesep="\r\n")


def charset(name, header=None, body=None):
    cs = Charset(name)
    cs.header_encoding = header
    cs.body_encoding = body
    return cs


def text(body, name="gb2312", encoding=BASE64, subtype="plain"):
    return MIMEText(body, subtype, charset(name, BASE64, encoding))


def mail(subject, body, sender="123456@exam.cn"):
    message = body
    message["From"] = sender
    message["To"] = "teacher@exam.cn"
    message["Subject"] = subject
    return message


def b_word(value, name, letter="B"):
    encoded = base64.b64encode(value.encode(name)).decode("ascii")
    return f"=?{name}?{letter}?{encoded}?="


def write(name, message, generator_policy=CRLF):
    with open(os.path.join(HERE, name), "wb") as f:
        BytesGenerator(f, mangle_from_=False, policy=generator_policy).flatten(message)


def main():
    os.makedirs(HERE, exist_ok=True)
    # The lab's client: both tests pass on the lines alone.
    write("lab-client.eml", mail(LAB_SUBJECT, text(ANSWER)))
    # The same client, an answer whose third character is Chinese: base64 of "07班" begins
    # "MDew", not "MDc".
    write("lab-client-07-chinese.eml", mail(LAB_SUBJECT, text("07班 张三\n")))
    # Other clients' subjects, same text and answer.
    write("subject-lower-b.eml",
          mail(base64mime.header_encode(SUBJECT.encode("gb2312"), "gb2312"), text(ANSWER)))
    write("subject-gbk.eml", mail(b_word(SUBJECT, "GBK"), text(ANSWER)))
    write("subject-utf8.eml", mail(b_word(SUBJECT, "UTF-8"), text(ANSWER)))
    # A charset name ICU knows and the C library's converter does not.
    encoded = base64.b64encode(SUBJECT.encode("gbk")).decode("ascii")
    write("subject-x-gbk.eml", mail(f"=?x-gbk?B?{encoded}?=", text(ANSWER)))
    # A long subject folded by the library into two encoded words on two lines.
    folded = Header(SUBJECT, "utf-8", header_name="Subject", maxlinelen=60).encode()
    write("subject-folded.eml", mail(folded, text(ANSWER)))
    # Q encoding, a space written as "_": the subject text with more after it.
    write("subject-q-extra.eml",
          mail(quoprimime.header_encode((SUBJECT + " 张三 作业").encode("utf-8"), "utf-8"),
               text(ANSWER)))
    write("subject-q.eml",
          mail(quoprimime.header_encode(SUBJECT.encode("gb2312"), "gb2312"), text(ANSWER)))
    write("subject-wrong.eml", mail(b_word("计算机应用基础期中考试", "UTF-8"), text(ANSWER)))
    write("subject-extra.eml", mail(b_word("回复：" + SUBJECT, "UTF-8"), text(ANSWER)))
    # The subject's word is not closed; the body's base64 lost its first character and ends
    # in characters base64 has not.
    write("subject-broken-word.eml", mail(LAB_SUBJECT[:-2], text(ANSWER)))
    broken = Message()
    broken["MIME-Version"] = "1.0"
    broken["Content-Type"] = 'text/plain; charset="gb2312"'
    broken["Content-Transfer-Encoding"] = "base64"
    encoded = base64.b64encode(ANSWER.encode("gb2312")).decode("ascii")
    broken.set_payload(encoded[1:] + "%%%%\n")
    write("body-broken-base64.eml", mail(LAB_SUBJECT, broken))
    # UTF-8 texts as 8bit and as quoted-printable.
    write("body-8bit.eml", mail(LAB_SUBJECT, text(ANSWER, "utf-8", None)))
    write("body-qp.eml", mail(LAB_SUBJECT, text(ANSWER, "utf-8", QP)))
    # Text and HTML as alternatives, the text part base64 (UTF-8, "07班" again).
    alternative = MIMEMultipart("alternative", boundary="==alternative==")
    alternative.attach(text("07班 张三\n", "utf-8"))
    alternative.attach(text("<p>07班 张三</p>\n", "utf-8", BASE64, "html"))
    write("alternative.eml", mail(b_word(SUBJECT, "UTF-8"), alternative))
    # "07" only in the HTML part: the text part is what counts.
    html_only = MIMEMultipart("alternative", boundary="==alternative==")
    html_only.attach(text("老师好\n", "utf-8", QP))
    html_only.attach(text("<p>07 张三</p>\n", "utf-8", QP, "html"))
    write("html-07-only.eml", mail(LAB_SUBJECT, html_only))
    # A text and an attachment whose file name is an encoded word.
    mixed = MIMEMultipart("mixed", boundary="==mixed==")
    mixed.attach(text(ANSWER, "utf-8", QP))
    doc = MIMEApplication(b"\xd0\xcf\x11\xe0answer sheet", "msword")
    doc.add_header("Content-Disposition", "attachment",
                   filename=Header("答卷.doc", "utf-8").encode())
    mixed.attach(doc)
    write("attachment.eml",
          mail(b_word(SUBJECT, "UTF-8"), mixed,
               sender=Header("张三", "utf-8").encode() + " <123456@exam.cn>"))
    # Longer than what the grader reads first: a text before a large attachment, after one,
    # a text longer than that, a large HTML alternative before the text, a long header.
    zeros = b"\0" * 14000
    for name, parts in (("long-text-first.eml", ["text", "doc"]),
                        ("long-attachment-first.eml", ["doc", "text"])):
        mixed = MIMEMultipart("mixed", boundary="==mixed==")
        for kind in parts:
            mixed.attach(text(ANSWER, "utf-8", QP) if kind == "text"
                         else MIMEApplication(zeros, "octet-stream"))
        mixed.get_payload()[parts.index("doc")].add_header("Content-Disposition", "attachment",
                                                           filename="zeros.bin")
        write(name, mail(b_word(SUBJECT, "UTF-8"), mixed))
    write("long-text.eml", mail(b_word(SUBJECT, "UTF-8"),
                                text(ANSWER + "作业内容。\n" * 1100, "utf-8", None)))
    html_first = MIMEMultipart("alternative", boundary="==alternative==")
    html_first.attach(text("<p>07 张三</p>\n" + "<p></p>\n" * 2200, "utf-8", QP, "html"))
    html_first.attach(text("老师好\n", "utf-8", QP))
    write("long-html-first.eml", mail(b_word(SUBJECT, "UTF-8"), html_first))
    long_header = mail(LAB_SUBJECT, text(ANSWER, "utf-8", QP))
    del long_header["Subject"]
    for i in range(260):
        long_header[f"X-Trace-{i}"] = "relay.exam.cn " + "x" * 40
    long_header["Subject"] = b_word(SUBJECT, "UTF-8")
    write("long-header.eml", long_header)
    # A forwarded mail whose text begins with "07", before a text of the sender's own.
    forwarded = MIMEMultipart("mixed", boundary="==mixed==")
    forwarded.attach(MIMEMessage(mail(b_word(SUBJECT, "UTF-8"), text(ANSWER, "utf-8", QP))))
    forwarded.attach(text("老师好\n", "utf-8", QP))
    write("forwarded.eml", mail(b_word(SUBJECT, "UTF-8"), forwarded))
    # A client writing UTF-8 headers without encoded words: a subject in plain text.
    plain = EmailMessage(policy=policy.SMTPUTF8)
    plain["From"] = "123456@exam.cn"
    plain["Subject"] = SUBJECT
    plain.set_content(ANSWER, cte="8bit")
    write("subject-plain-utf8.eml", plain, policy.SMTPUTF8)


if __name__ == "__main__":
    main()
