"""What the scene's three text files share: how numbers are written, and how tokens are read."""


def fmt(v):
    if isinstance(v, float) and v.is_integer():
        v = int(v)
    return str(v)



def tokens_of(text):
    """Tokens with the comment rule: a token starting with // drops the rest of its line."""
    out = []
    for line in text.replace("\r", " ").split("\n"):
        for tok in line.split():
            if tok.startswith("//"):
                break
            out.append(tok)
    return out
