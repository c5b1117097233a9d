"""Topic quality on real labelled short texts, against scikit-learn's LDA.

The corpora come from this machine's package lists (apt-cache dumpavail):
every package's Description gives a document, its Section (less any
"contrib/" or "non-free/" part) the label.
  short  the Description's first line (a one-line summary)
  long   the whole description, the first line and the paragraphs after it
         (from apt's Translation-en lists where the package lists hold only
         the first line: bench/quality_bench.sh fetches them when missing)
Each distinct text is kept once, with the Section of its first package;
Sections with fewer than MIN_LABEL documents are left out.

For each corpus every method gives each document a topic mixture p(z|d),
which is scored two ways against the labels:
  NMI       normalised mutual information between the labels and the
            documents' most probable topics (sklearn's, arithmetic mean)
  accuracy  of a logistic regression on p(z|d), 5-fold stratified cross
            validation (the folds fixed by a seed)
Methods: btm-cli (index, train, infer in each --mode) and scikit-learn's
LatentDirichletAllocation on the same word ids (batch and online
learning), all with K topics; the time of each is the whole fit plus
inference.
"""
import argparse
import collections
import glob
import os
import subprocess
import sys
import tempfile
import time
import warnings

import numpy as np
import scipy.sparse as sp
from sklearn.decomposition import LatentDirichletAllocation
from sklearn.exceptions import ConvergenceWarning
from sklearn.linear_model import LogisticRegression
from sklearn.metrics import normalized_mutual_info_score
from sklearn.model_selection import StratifiedKFold, cross_val_score

MIN_LABEL = 50

# The quality goals of each corpus at K 50 (seconds: fit and infer of one
# btm run together), printed with the table.
GOALS = {"short": {"nmi": 0.35, "accuracy": 0.56, "seconds": 5.0},
         "long": {"nmi": 0.42, "accuracy": 0.63}}


TRANSLATIONS = "/var/lib/apt/lists/*_i18n_Translation-en*"


def record_fields(record, desc_field):
    """(fields, description lines) of one apt record: its single-line fields
    by name, and the lines of `desc_field` (its first line, then the
    paragraphs' lines, the "." between them left out)."""
    fields, desc, in_desc = {}, [], False
    for line in record.split("\n"):
        if in_desc and line.startswith(" "):
            if line.strip() != ".":
                desc.append(line.strip())
            continue
        in_desc = False
        name, sep, value = line.partition(":")
        if not sep:
            continue
        if name == desc_field:
            desc, in_desc = [value.strip()], True
        else:
            fields[name] = value.strip()
    return fields, desc


def long_descriptions():
    """Description-md5 -> the whole English description, from apt's
    Translation-en lists (apt-cache dumpavail holds only the first line
    where apt keeps the descriptions there)."""
    out = {}
    for path in sorted(glob.glob(TRANSLATIONS)):
        text = subprocess.run(["/usr/lib/apt/apt-helper", "cat-file", path], capture_output=True,
                              check=True).stdout.decode("utf-8", "replace")
        for record in text.split("\n\n"):
            fields, desc = record_fields(record, "Description-en")
            if fields.get("Description-md5") and desc:
                out[fields["Description-md5"]] = " ".join(desc)
    return out


def package_texts():
    """(section, short text, long text) of every package with a description."""
    out = subprocess.run(["apt-cache", "dumpavail"], capture_output=True, check=True).stdout
    translated = long_descriptions()
    rows = []
    for record in out.decode("utf-8", "replace").split("\n\n"):
        fields, desc = record_fields(record, "Description")
        section = fields.get("Section", "").split("/")[-1]
        if section and desc:
            whole = " ".join(desc) if len(desc) > 1 else translated.get(fields.get("Description-md5"), desc[0])
            rows.append((section, desc[0], whole))
    return rows


def corpus(rows, which):
    """Distinct texts with their labels, labels of MIN_LABEL documents or more."""
    first = {}
    for section, short, long_ in rows:
        first.setdefault(short if which == "short" else long_, section)
    counts = collections.Counter(first.values())
    texts = [t for t, s in first.items() if counts[s] >= MIN_LABEL]
    labels = [first[t] for t in texts]
    return texts, labels


def run(*args):
    r = subprocess.run([str(a) for a in args], capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit("%s failed (%d): %s" % (args[0], r.returncode, r.stderr))
    return r.stdout


def read_ids(path):
    with open(path) as f:
        return [[int(t) for t in line.split()] for line in f]


def scores(pz_d, labels, seed):
    pz_d = np.nan_to_num(np.asarray(pz_d, dtype=float))
    top = pz_d.argmax(axis=1)
    nmi = normalized_mutual_info_score(labels, top)
    folds = StratifiedKFold(n_splits=5, shuffle=True, random_state=seed)
    # lbfgs on the K shares; 200 steps reach within about 0.002 of the
    # converged accuracy at a fraction of the time.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", ConvergenceWarning)
        acc = cross_val_score(LogisticRegression(max_iter=200), pz_d, labels, cv=folds).mean()
    return nmi, acc


# btm-cli train's options of each --variants name: the given priors, a
# learned beta, a background topic.
VARIANTS = {"plain": [], "priors": ["--optimize-priors", "10"], "background": ["--background"]}


def variant_options(variant):
    """A --variants name's options; background:S names a background share S."""
    if variant.startswith("background:"):
        return VARIANTS["background"] + ["--background-share", variant.split(":", 1)[1]]
    return VARIANTS[variant]


def btm_rows(cli, work, name, k, iters, seed, threads, modes, sampler, variant="plain"):
    """p(z|d) per inference mode from btm-cli, and the seconds of train plus each infer."""
    model = os.path.join(work, "%s-%s-%s-%d" % (name, sampler, variant, seed))
    start = time.time()
    run(cli, "train", "--corpus", os.path.join(work, name + ".ids"), "--vocab", os.path.join(work, name + ".vocab"),
        "--model-dir", model, "-k", k, "-n", iters, "--seed", seed, "--threads", threads, "--sampler", sampler,
        "--quiet", *variant_options(variant))
    trained = time.time() - start
    out = {}
    for mode in modes:
        start = time.time()
        path = os.path.join(model, "pz_d." + mode)
        run(cli, "infer", "--model-dir", model, "--corpus", os.path.join(work, name + ".ids"), "--mode", mode,
            "--threads", threads, "-o", path)
        rows = np.loadtxt(path, ndmin=2)
        out[mode] = (rows, trained + time.time() - start)
    return out


def lda_rows(ids, vocab_size, k, method, seed, iters):
    data, rows_, cols = [], [], []
    for d, doc in enumerate(ids):
        for w, c in collections.Counter(doc).items():
            rows_.append(d)
            cols.append(w)
            data.append(c)
    x = sp.csr_matrix((data, (rows_, cols)), shape=(len(ids), vocab_size))
    start = time.time()
    lda = LatentDirichletAllocation(n_components=k, learning_method=method, max_iter=iters, random_state=seed,
                                    n_jobs=1)
    theta = lda.fit_transform(x)
    return theta, time.time() - start


def print_goals(name, rows):
    """The corpus's goals and the btm row that comes closest: every goal met,
    else the most goals met and then the highest accuracy."""
    goals = GOALS.get(name)
    if not goals or not rows:
        return
    def met(r):
        return [r[key] >= goal if key != "seconds" else r[key] <= goal for key, goal in goals.items()]
    best = max(rows, key=lambda r: (sum(met(r)), r["accuracy"]))
    want = ", ".join("%s %s %g" % (k, "<=" if k == "seconds" else ">=", g) for k, g in goals.items())
    got = ", ".join("%s %.3f%s" % (k, best[k], "" if ok else " (not met)") for (k, _), ok in zip(goals.items(),
                                                                                                 met(best)))
    print("goals  %-6s %s; closest: %s: %s" % (name, want, best["method"], got), flush=True)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build-dir", default="build")
    p.add_argument("--topics", "-k", type=int, default=50)
    p.add_argument("--iterations", "-n", type=int, default=200, help="btm-cli train's iterations")
    p.add_argument("--lda-iterations", type=int, default=30, help="scikit-learn LDA's max_iter")
    p.add_argument("--seeds", default="1", help="seeds of btm-cli, comma separated")
    p.add_argument("--threads", type=int, default=os.cpu_count())
    p.add_argument("--corpora", default="short,long")
    p.add_argument("--modes", default="sum_b,sub_w,mix,em", help="btm-cli infer --mode values")
    p.add_argument("--samplers", default="exact", help="btm-cli train --sampler values, comma separated")
    p.add_argument("--variants", default="plain,priors,background",
                   help="btm-cli train variants, comma separated: plain, priors (--optimize-priors 10), "
                        "background (--background), background:S (with --background-share S)")
    p.add_argument("--no-lda", action="store_true", help="leave scikit-learn's LDA out")
    p.add_argument("--work-dir", default=None)
    a = p.parse_args()
    # The cross-validation's worker processes warn of lbfgs stopping at its
    # step limit; the filter above does not reach them.
    os.environ["PYTHONWARNINGS"] = "ignore"
    cli = os.path.join(a.build_dir, "btm-cli")
    work = a.work_dir or tempfile.mkdtemp(prefix="btm-quality-")
    os.makedirs(work, exist_ok=True)
    rows = package_texts()
    if "long" in a.corpora.split(",") and all(short == long_ for _, short, long_ in rows):
        sys.exit("no long descriptions: apt's Translation-en lists are missing (apt-get update -o "
                 "Acquire::Languages=en fetches them)")
    print("%-6s %-32s %4s %6s %8s %6s %8s %8s" % ("corpus", "method", "K", "iters", "docs", "NMI", "accuracy",
                                                 "seconds"), flush=True)
    for name in a.corpora.split(","):
        texts, labels = corpus(rows, name)
        with open(os.path.join(work, name + ".txt"), "w") as f:
            for t in texts:
                f.write(t.replace("\n", " ") + "\n")
        run(cli, "index", "--input", os.path.join(work, name + ".txt"), "--corpus", os.path.join(work, name + ".ids"),
            "--vocab-out", os.path.join(work, name + ".vocab"), "--min-count", 3, "--quiet")
        ids = read_ids(os.path.join(work, name + ".ids"))
        with open(os.path.join(work, name + ".vocab")) as f:
            vocab_size = sum(1 for _ in f)
        line = "%-6s %-32s %4d %6d %8d %6.3f %8.3f %8.1f"
        scored = []
        for sampler in a.samplers.split(","):
            for variant in a.variants.split(","):
                for seed in [int(s) for s in a.seeds.split(",")]:
                    got = btm_rows(cli, work, name, a.topics, a.iterations, seed, a.threads, a.modes.split(","),
                                   sampler, variant)
                    label = sampler if variant == "plain" else sampler + "+" + variant
                    for mode, (pz_d, secs) in got.items():
                        nmi, acc = scores(pz_d, labels, seed)
                        scored.append({"method": "btm %s %s seed %d" % (label, mode, seed), "nmi": nmi,
                                       "accuracy": acc, "seconds": secs})
                        print(line % (name, "btm %s %s seed %d" % (label, mode, seed), a.topics, a.iterations,
                                      len(ids), nmi, acc, secs), flush=True)
        if not a.no_lda:
            for method in ("batch", "online"):
                theta, secs = lda_rows(ids, vocab_size, a.topics, method, 1, a.lda_iterations)
                nmi, acc = scores(theta, labels, 1)
                print(line % (name, "sklearn LDA %s" % method, a.topics, a.lda_iterations, len(ids), nmi, acc,
                              secs), flush=True)
        print_goals(name, scored)


if __name__ == "__main__":
    main()
