"""btm: a biterm topic model with three-word terms, for short texts.

The class :class:`BTM` follows scikit-learn's conventions (``fit``,
``transform``, ``fit_transform``, ``get_params``/``set_params``, fitted
attributes ending in ``_``). Training, inference and evaluation run in the
project's C++ engine with the GIL released; models are saved in btm-cli's
model-directory format, so a model moves freely between Python and
``btm-cli``.

Example::

    import btm
    model = btm.BTM(n_topics=20, n_iter=200, seed=1).fit(texts, min_count=3)
    model.top_words(6)
    theta = model.transform(texts)        # (n_docs, 20), rows sum to 1
"""

import os as _os

from . import _btm

__version__ = _btm.__version__
# The defaults of the C++ API's settings, the one home of every default.
_D = _btm.defaults
__all__ = ["BTM", "__version__"]

# The constructor's parameters, in order: what get_params reports.
_PARAMS = ("n_topics", "alpha", "beta", "window", "n_iter", "seed", "n_threads", "verbose", "sampler",
           "mh_steps")


class BTM:
    """Biterm topic model with three-word terms, estimated by collapsed Gibbs sampling.

    Every pair of words within ``window`` positions of a document and every
    triple within 10 positions is a term; each term is drawn from one topic of
    the corpus-wide p(z), each of its words from that topic's p(w|z).

    Parameters
    ----------
    n_topics : int, default 50
        Number of topics K (1 or more).
    alpha : float, default 5.0
        Prior on p(z).
    beta : float, default 0.1
        Prior on p(w|z).
    window : int, default 15
        Pair window in positions (2 or more); the triple window is always 10.
    n_iter : int, default 500
        Gibbs sampling iterations.
    seed : int or None, default None
        Generator seed, 0 .. 2**32 - 1; None draws one (kept in ``seed_``).
        With ``n_threads=1`` and a seed, a fit on word ids gives the same
        p(z) and p(w|z), bit for bit, as ``btm-cli train --threads 1 --seed``.
    n_threads : int, default 0
        Sweep threads; 0 uses all cores. A seed and a thread count repeat a
        run exactly.
    verbose : bool, default False
        A progress line on standard error while fitting.
    sampler : {"exact", "mh"}, default "exact"
        "exact" computes every topic's weight for each term (its cost grows
        with n_topics); "mh" takes ``mh_steps`` Metropolis-Hastings steps per
        term from alias-table proposals, at a cost that barely grows with
        n_topics: the choice for hundreds of topics or more.
    mh_steps : int, default 4
        Metropolis-Hastings steps per term with ``sampler="mh"``.

    Attributes
    ----------
    topic_word_ : ndarray of shape (n_topics, n_words)
        p(w|z), one row per topic (read-only, the model's own values).
    topic_prior_ : ndarray of shape (n_topics,)
        p(z) (read-only).
    vocabulary_ : list of str or None
        The word of each id; None for a model trained on word ids.
    n_iter_ : int
        Iterations behind the model.
    log_likelihood_ : list of float
        The training corpus's log-likelihood per term: after every iteration
        when fitted with ``track_likelihood=True``, otherwise the final value
        alone; ``log_likelihood_[-1]`` is always the final one.
    seed_ : int
        The seed the model was trained with.
    """

    def __init__(self, n_topics=_D["n_topics"], alpha=_D["alpha"], beta=_D["beta"], window=_D["window"],
                 n_iter=_D["n_iter"], seed=None, n_threads=_D["n_threads"], verbose=False,
                 sampler=_D["sampler"], mh_steps=_D["mh_steps"]):
        self.n_topics = n_topics
        self.alpha = alpha
        self.beta = beta
        self.window = window
        self.n_iter = n_iter
        self.seed = seed
        self.n_threads = n_threads
        self.verbose = verbose
        self.sampler = sampler
        self.mh_steps = mh_steps

    # scikit-learn's estimator protocol ------------------------------------

    def get_params(self, deep=True):
        """The constructor's parameters as a dict."""
        return {name: getattr(self, name) for name in _PARAMS}

    def set_params(self, **params):
        """Sets constructor parameters by name; returns self."""
        for name, value in params.items():
            if name not in _PARAMS:
                raise ValueError("invalid parameter %r for BTM; valid ones are %s"
                                 % (name, ", ".join(_PARAMS)))
            setattr(self, name, value)
        return self

    def __repr__(self):
        changed = []
        defaults = BTM()
        for name in _PARAMS:
            value = getattr(self, name)
            if value != getattr(defaults, name):
                changed.append("%s=%r" % (name, value))
        return "BTM(%s)" % ", ".join(changed)

    # training and inference -----------------------------------------------

    def fit(self, docs, y=None, *, vocab_size=None, min_count=_D["min_count"], min_df=_D["min_df"],
            max_df=None, max_vocab=_D["max_vocab"], min_length=_D["min_length"], stopwords=None,
            no_default_stopwords=False, track_likelihood=False, tokenizer=_D["tokenizer"], numbers=True,
            emoji=True, phrases=False, phrase_words=_D["phrase_words"],
            phrase_min_count=_D["phrase_min_count"], phrase_threshold=_D["phrase_threshold"]):
        """Trains the model on ``docs``; returns self.

        ``docs`` is an iterable of documents, all of one kind:

        - strings: raw text, split and case folded by btm-cli index's tokenizer;
          stop words and the vocabulary as ``btm-cli index`` chooses them;
        - lists of strings: tokens taken as they are (not split or lowercased),
          then the same stop words and vocabulary rules;
        - sequences of integers (or 1-D integer arrays): word ids in
          ``[0, vocab_size)``; ``vocab_size`` defaults to the largest id plus one.

        The vocabulary options are those of ``btm-cli index``: ``min_count``
        (fewest occurrences), ``min_df`` (fewest documents), ``max_df`` (most
        documents: an int count or a float share in (0, 1]), ``max_vocab``
        (most words, the most frequent; 0: no limit), ``min_length`` (shortest
        token in characters), ``stopwords`` (a list of words, or the path of a
        file of them, left out besides the built-in English list) and
        ``no_default_stopwords`` (leave out only ``stopwords``).

        Strings are split by ``tokenizer`` rule 2 (Unicode: NFKC, case
        folding, Unicode's word boundaries; ``numbers=False`` and
        ``emoji=False`` drop numbers and emoji) or 1 (ASCII, the first rule),
        as ``btm-cli index --tokenizer``. ``phrases=True`` joins collocations
        with ``_`` (``real_time``): adjacent words seen at least
        ``phrase_min_count`` times whose normalised PMI is at least
        ``phrase_threshold``; ``phrase_words=3`` adds a third word. The rule
        and the phrases are kept with the model: ``transform`` and the
        evaluations split and join text the same way.

        ``track_likelihood=True`` records the log-likelihood per term after
        every iteration in ``log_likelihood_``. Ctrl-C (KeyboardInterrupt)
        stops a fit within a fraction of a second; the estimator then keeps
        its earlier state.
        """
        if isinstance(stopwords, (str, bytes, _os.PathLike)):
            stopwords_file, stopword_list = _os.fsdecode(stopwords), []
        elif stopwords is None:
            stopwords_file, stopword_list = None, []
        else:
            stopword_list = list(stopwords)
            if not all(isinstance(w, str) for w in stopword_list):
                raise TypeError("stopwords must be a list of strings or the path of a file")
            for i, w in enumerate(stopword_list):
                _text(w, "stop word %d" % i)
            stopwords_file = None
        if stopwords_file is not None:
            _text(stopwords_file, "the stop word file's path")
        if max_df is None:
            max_df_text = ""
        elif isinstance(max_df, bool) or not isinstance(max_df, (int, float)):
            raise TypeError("max_df must be an int (documents) or a float (a share), not %s"
                            % type(max_df).__name__)
        else:
            max_df_text = repr(float(max_df)) if isinstance(max_df, float) else str(max_df)
        model = _btm.Model.fit(
            docs, n_topics=_int(self.n_topics, "n_topics"), alpha=_float(self.alpha, "alpha"),
            beta=_float(self.beta, "beta"), window=_int(self.window, "window"),
            n_iter=_int(self.n_iter, "n_iter"),
            seed=None if self.seed is None else _int(self.seed, "seed", wide=True),
            n_threads=_int(self.n_threads, "n_threads"), verbose=bool(self.verbose),
            track_likelihood=bool(track_likelihood),
            vocab_size=None if vocab_size is None else _int(vocab_size, "vocab_size", wide=True),
            min_length=_int(min_length, "min_length"),
            min_count=_int(min_count, "min_count", wide=True), min_df=_int(min_df, "min_df", wide=True),
            max_df=max_df_text, max_vocab=_int(max_vocab, "max_vocab", wide=True),
            stopwords_file=stopwords_file, stopword_list=stopword_list,
            no_default_stopwords=bool(no_default_stopwords), sampler=str(self.sampler),
            mh_steps=_int(self.mh_steps, "mh_steps"),
            text=_btm.TextSettings(
                tokenizer=_int(tokenizer, "tokenizer"), numbers=bool(numbers), emoji=bool(emoji),
                phrases=bool(phrases), phrase_words=_int(phrase_words, "phrase_words"),
                phrase_min_count=_int(phrase_min_count, "phrase_min_count", wide=True),
                phrase_threshold=_float(phrase_threshold, "phrase_threshold")))
        self._set_model(model)
        return self

    def transform(self, docs, mode="sum_b"):
        """p(z|d) of every document: a float64 array of shape (n_docs, n_topics).

        Documents are strings, token lists (both through the model's
        vocabulary, unknown words dropped) or word ids, as for ``fit``. ``mode``
        is "sum_b" (the normalised sum of the terms' topic posteriors),
        "sub_w" or "mix", as ``btm-cli infer --mode``. Row d is what
        ``btm-cli infer`` writes for the same document.
        """
        self._check_fitted()
        if not isinstance(mode, str):
            raise TypeError("mode must be a string, not %s" % type(mode).__name__)
        return self._model.transform(docs, mode=mode, n_threads=_int(self.n_threads, "n_threads"))

    def fit_transform(self, docs, y=None, **fit_params):
        """``fit(docs, **fit_params)``, then ``transform(docs)``."""
        # An iterator (a generator, a file) is read once: keep its documents
        # for the transform.
        if iter(docs) is docs:
            docs = list(docs)
        return self.fit(docs, **fit_params).transform(docs)

    # evaluation -----------------------------------------------------------

    def top_words(self, n=10):
        """Each topic's n most probable words, most probable first (ids for a model of ids)."""
        self._check_fitted()
        ids = self._model.top_words(_int(n, "n"))
        # The model's own words: vocabulary_ is the caller's copy, and editing
        # it changes nothing the model computes.
        vocab = self._model.vocabulary
        if vocab is None:
            return ids
        return [[vocab[i] for i in topic] for topic in ids]

    def coherence(self, docs, measure="npmi", top=10, per_topic=False):
        """Topic coherence of the ``top`` words over the documents' co-occurrence.

        "npmi" or "umass", as ``btm-cli evaluate`` defines them. Returns the
        mean over the topics that have a value, or with ``per_topic=True`` an
        array of one value per topic (nan where a topic has none).
        """
        self._check_fitted()
        if not isinstance(measure, str):
            raise TypeError("measure must be a string, not %s" % type(measure).__name__)
        return self._model.coherence(docs, measure=measure, top=_int(top, "top"),
                                     per_topic=bool(per_topic))

    def perplexity(self, docs):
        """exp(-log-likelihood per term) of the documents' terms, as ``btm-cli evaluate``."""
        self._check_fitted()
        return self._model.perplexity(docs)

    # the model directory --------------------------------------------------

    def save(self, path):
        """Saves the model in btm-cli's model directory ``path`` (created if missing).

        ``k<K>.pz``, ``k<K>.pw_z``, ``model.json`` and, with a vocabulary,
        ``vocab.txt``, all replaced as one; ``btm-cli topics``, ``infer`` and
        ``evaluate`` open it.
        """
        self._check_fitted()
        self._model.save(_text(_os.fspath(path), "the path"))

    @classmethod
    def load(cls, path):
        """A fitted estimator from a model directory of ``btm-cli train`` or ``save``."""
        model = _btm.Model.load(_text(_os.fspath(path), "the path"))
        est = cls(n_topics=model.n_topics, alpha=model.alpha, beta=model.beta, window=model.window,
                  n_iter=model.n_iter, seed=model.seed, n_threads=model.threads,
                  sampler=model.sampler, mh_steps=model.mh_steps)
        est._set_model(model)
        return est

    # ----------------------------------------------------------------------

    def _set_model(self, model):
        self._model = model
        self.topic_word_ = model.pw_z
        self.topic_prior_ = model.pz
        self.vocabulary_ = model.vocabulary
        self.n_iter_ = model.n_iter
        self.log_likelihood_ = model.log_likelihood
        self.seed_ = model.seed

    def _check_fitted(self):
        if getattr(self, "_model", None) is None:
            raise ValueError("this BTM is not fitted yet: call fit(docs) or BTM.load(path) first")


def _text(value, name):
    """``value`` when it is a str that UTF-8 can encode (no lone surrogate), else a ValueError."""
    if isinstance(value, bytes):
        value = _os.fsdecode(value)
    try:
        value.encode("utf-8")
    except UnicodeEncodeError as e:
        raise ValueError("%s is not valid text: %s" % (name, e.reason)) from None
    return value


def _int(value, name, wide=False):
    """``value`` as an int; a TypeError for anything but an integer."""
    import operator
    if isinstance(value, bool):
        raise TypeError("%s must be an integer, not bool" % name)
    try:
        v = operator.index(value)
    except TypeError:
        raise TypeError("%s must be an integer, not %s" % (name, type(value).__name__)) from None
    limit = 2**63 - 1 if wide else 2**31 - 1
    if not -limit - 1 <= v <= limit:
        raise ValueError("%s is out of range: %d" % (name, v))
    return v


def _float(value, name):
    """``value`` as a float; a TypeError for anything but a real number."""
    if isinstance(value, bool) or not isinstance(value, (int, float)) and not hasattr(value, "__float__"):
        raise TypeError("%s must be a number, not %s" % (name, type(value).__name__))
    return float(value)
