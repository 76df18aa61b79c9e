"""The sections of a manual page as the tests read them."""
import re


def sections(roff):
    """{title: the section's text with the roff escapes taken out}."""
    out = {}
    for part in re.split(r"^(?=\.SH )", roff, flags=re.M):
        if part.startswith(".SH "):
            title, _, body = part.partition("\n")
            text = re.sub(r"\\f[BIRP]", "", body).replace("\\-", "-").replace("\\e", "\\").replace("\\&", "")
            out[title[4:].strip().strip('"')] = text
    return out
