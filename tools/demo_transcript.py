#!/usr/bin/env python3
"""Prints the rows of a setup transcript (one JSON object per line, on
standard input) as a person would read them: each box and dialog with its
texts and the answer it got, each progress row that says something with its
bar."""
import json
import sys


def show(row):
    kind = row.get("kind", "")
    if kind == "progress":
        if not row.get("text"):
            return
        print(f"  [progress] {row.get('action', '')}: {row.get('text', '')} ({row.get('percent', 0)}%)")
        return
    if kind == "messagebox":
        heading, texts = row.get("caption", ""), [row.get("text", "")]
    else:
        heading, texts = f"{row.get('name', '')}: {row.get('title', '')}", row.get("texts", [])
    print(f"  [{kind}] {heading}")
    for text in texts:
        for line in text.splitlines():
            if line.strip():
                print(f"      {line}")
    if "answer" in row:
        print(f"      -> {row['answer']}")


for line in sys.stdin:
    if line.strip():
        show(json.loads(line))
