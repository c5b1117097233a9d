"""btm: a biterm topic model with three-word terms, for short texts.

The class :class:`BTM` follows scikit-learn's conventions (``fit``,
``transform``, ``fit_transform``, ``get_params``/``set_params``, fitted
attributes ending in ``_``). Training, inference and evaluation run in the
project's C++ engine with the GIL released; models are saved in btm-cli's
model-directory format, so a model moves freely between Python and
``btm-cli``.

Example::

    import btm
    model = btm.BTM(n_topics=20, n_iter=200, random_state=1, min_count=3).fit(texts)
    model.top_words(6)
    theta = model.transform(texts)        # (n_docs, 20), rows sum to 1
"""

import os as _os
import sys as _sys
import warnings as _warnings

import numpy as _np

from . import _btm

__version__ = _btm.__version__
DEFAULT_MODE = _btm.DEFAULT_MODE
# The defaults of the C++ API's settings, the one home of every default.
_D = _btm.defaults
__all__ = ["BTM", "DEFAULT_MODE", "tune", "__version__"]

# The constructor's parameters, in order: what get_params reports.
_PARAMS = ("n_topics", "alpha", "beta", "window", "n_iter", "random_state", "seed", "n_threads", "verbose",
           "callback", "sampler", "mh_steps", "optimize_priors", "optimize_burn_in", "background",
           "background_share", "min_count", "min_df", "max_df", "max_vocab", "min_length",
           "stopwords", "no_default_stopwords", "tokenizer", "numbers", "emoji", "phrases", "phrase_words",
           "phrase_min_count", "phrase_threshold")
# The vocabulary's parameters: fit also takes them as keywords, for one fit.
_VOCAB_PARAMS = ("min_count", "min_df", "max_df", "max_vocab", "min_length", "stopwords",
                 "no_default_stopwords", "tokenizer", "numbers", "emoji", "phrases", "phrase_words",
                 "phrase_min_count", "phrase_threshold")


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
    random_state : int, numpy.random.RandomState or None, default None
        scikit-learn's name of the seed: an int is the seed, a RandomState
        draws one; None leaves it to ``seed``.
    seed : int or None, default None
        Generator seed, 0 .. 2**32 - 1; None (and no ``random_state``) draws
        one (kept in ``seed_``). With ``n_threads=1`` and a seed, a fit on
        word ids gives the same p(z) and p(w|z), bit for bit, as
        ``btm-cli train --threads 1 --seed``.
    n_threads : int, default 0
        Sweep threads; 0 uses every CPU available (the CPU set, within the cgroup quota). A seed and a thread count repeat a
        run exactly.
    verbose : bool, default False
        Progress lines on Python's ``sys.stderr`` while fitting (a notebook
        shows them): the first and last iteration and one every few seconds,
        with the iteration, the time left and the terms per second.
    callback : callable or None, default None
        Called while fitting, at most twice a second and after the last
        iteration, with a dict of ``iteration``, ``n_iter``, ``elapsed`` and
        ``seconds_left`` (seconds) and ``terms_per_second``. An exception
        it raises stops the fit and is raised by ``fit``.
    sampler : {"exact", "mh"}, default "exact"
        "exact" computes every topic's weight for each term (its cost grows
        with n_topics); "mh" takes ``mh_steps`` Metropolis-Hastings steps per
        term from alias-table proposals, at a cost that barely grows with
        n_topics: the choice for hundreds of topics or more.
    mh_steps : int, default 4
        Metropolis-Hastings steps per term with ``sampler="mh"``.
    optimize_priors : int, default 0
        Learn beta: every ``optimize_priors`` iterations, from iteration
        ``optimize_burn_in`` on, beta is refitted to the topic-word counts
        (Minka's fixed point for a symmetric Dirichlet, as ``btm-cli train
        --optimize-priors``); the later sweeps and p(w|z) use it, and
        ``beta_learned_`` holds it. 0: beta stays as given.
    optimize_burn_in : int, default 50
        Beta is refitted after every iteration from this one on whose number
        is a multiple of ``optimize_priors``.
    background : bool, default False
        Topic 0 is a background topic: its p(w|z) is fixed to the corpus's
        word frequencies (smoothed by beta), not sampled, and each word of a
        term in another topic may come from it, so that generic words go
        there (``btm-cli train --background``).
    background_share : float, default 0.35
        With ``background``: the share of the other topics' words that come
        from the background, above 0 and below 1
        (``btm-cli train --background-share``).
    min_count, min_df, max_df, max_vocab, min_length, stopwords, no_default_stopwords
        How text and token lists become a vocabulary, as ``btm-cli index``
        chooses it: ``min_count`` (fewest occurrences), ``min_df`` and
        ``max_df`` (fewest and most documents holding the word: an int
        count, or a float share in (0, 1]), ``max_vocab`` (most words, the
        most frequent; 0: no limit), ``min_length`` (shortest token in
        characters), ``stopwords`` (a list of words, or the path of a file
        of them, left out besides the built-in English list) and
        ``no_default_stopwords`` (leave out only ``stopwords``).
    tokenizer, numbers, emoji, phrases, phrase_words, phrase_min_count, phrase_threshold
        How strings are split, as ``btm-cli index --tokenizer`` splits them:
        ``tokenizer`` rule 2 (the default: Unicode's NFKC, case folding and
        word boundaries; ``numbers=False`` and ``emoji=False`` drop numbers
        and emoji) or 1 (ASCII, the first rule). ``phrases=True`` joins
        collocations with ``_`` (``real_time``): adjacent words seen at least
        ``phrase_min_count`` times whose normalised PMI is at least
        ``phrase_threshold``; ``phrase_words=3`` adds a third word. The rule
        and the phrases are kept with the model: ``transform`` and the
        scores split and join text the same way.

    Documents
    ---------
    ``fit``, ``transform`` and the scores take an iterable of documents,
    all of one kind: strings (raw text, split and lowercased by btm-cli
    index's tokenizer), lists of strings (tokens taken as they are) or
    sequences of integers (word ids). A pandas Series, or a DataFrame of one
    text column, is a sequence of documents too. A 2-D array (numpy, a
    scipy sparse matrix, a DataFrame of numbers) is a document-word count
    matrix, as scikit-learn's CountVectorizer gives it: row d holds each
    word (column) as often as its count says (counts are rounded to whole
    numbers), in column order; its columns are the vocabulary
    (``n_features_in_``, and ``feature_names_in_`` from a DataFrame's
    column names).

    Attributes
    ----------
    topic_word_ : ndarray of shape (n_topics, n_words)
        p(w|z), one row per topic (read-only, the model's own values);
        ``topic_word_frame()`` labels it by topic and word.
    components_ : ndarray of shape (n_topics, n_words)
        ``topic_word_``, under scikit-learn's name.
    topic_prior_ : ndarray of shape (n_topics,)
        p(z) (read-only): also the row of a document with no known word.
    vocabulary_ : list of str or None
        The word of each id; None for a model trained on word ids.
    empty_docs_ : ndarray of int
        The training documents with no word in the vocabulary (their row of
        ``fit_transform`` is p(z)); ``known_words`` counts any documents'.
        Empty for a model from ``load``, whose training documents are not at hand.
    n_features_in_ : int
        The columns of the count matrix fitted on (not for other documents).
    feature_names_in_ : ndarray of str
        Those columns' names, when fitted on a DataFrame of counts.
    n_iter_ : int
        Iterations behind the model.
    log_likelihood_ : list of float
        The training corpus's log-likelihood per term: after every iteration
        when fitted with ``track_likelihood=True``, otherwise the final value
        alone; ``log_likelihood_[-1]`` is always the final one.
    seed_ : int
        The seed the model was trained with.
    beta_learned_ : float or None
        The beta that p(w|z) follows from, learned with ``optimize_priors``;
        None when beta was not learned.
    background_topic_ : int or None
        The background topic's index (0) with ``background=True``, else None.
    """

    def __init__(self, n_topics=_D["n_topics"], alpha=_D["alpha"], beta=_D["beta"], window=_D["window"],
                 n_iter=_D["n_iter"], random_state=None, seed=None, n_threads=_D["n_threads"], verbose=False,
                 callback=None, sampler=_D["sampler"], mh_steps=_D["mh_steps"],
                 optimize_priors=_D["optimize_priors"], optimize_burn_in=_D["optimize_burn_in"],
                 background=False, background_share=_D["background_share"], min_count=_D["min_count"],
                 min_df=_D["min_df"], max_df=None, max_vocab=_D["max_vocab"], min_length=_D["min_length"],
                 stopwords=None, no_default_stopwords=False, tokenizer=_D["tokenizer"], numbers=True,
                 emoji=True, phrases=False, phrase_words=_D["phrase_words"],
                 phrase_min_count=_D["phrase_min_count"], phrase_threshold=_D["phrase_threshold"]):
        self.n_topics = n_topics
        self.alpha = alpha
        self.beta = beta
        self.window = window
        self.n_iter = n_iter
        self.random_state = random_state
        self.seed = seed
        self.n_threads = n_threads
        self.verbose = verbose
        self.callback = callback
        self.sampler = sampler
        self.mh_steps = mh_steps
        self.optimize_priors = optimize_priors
        self.optimize_burn_in = optimize_burn_in
        self.background = background
        self.background_share = background_share
        self.min_count = min_count
        self.min_df = min_df
        self.max_df = max_df
        self.max_vocab = max_vocab
        self.min_length = min_length
        self.stopwords = stopwords
        self.no_default_stopwords = no_default_stopwords
        self.tokenizer = tokenizer
        self.numbers = numbers
        self.emoji = emoji
        self.phrases = phrases
        self.phrase_words = phrase_words
        self.phrase_min_count = phrase_min_count
        self.phrase_threshold = phrase_threshold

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

    def set_output(self, *, transform=None):
        """``transform="pandas"``: transform and fit_transform give DataFrames
        (columns ``get_feature_names_out()``, the input's index); "default":
        arrays; None: unchanged. Returns self."""
        if transform is None:
            return self
        if transform not in ("default", "pandas"):
            raise ValueError('transform must be "default", "pandas" or None, not %r' % (transform,))
        self._output = transform
        return self

    def get_feature_names_out(self, input_features=None):
        """The names of transform's columns, one per topic: btm0, btm1, ..."""
        self._check_fitted()
        n_in = getattr(self, "n_features_in_", None)
        if input_features is not None and n_in is not None and len(input_features) != n_in:
            raise ValueError("input_features should have length equal to number of features (%d), got %d"
                             % (n_in, len(input_features)))
        return _np.asarray(["btm%d" % k for k in range(self._model.n_topics)], dtype=object)

    def _more_tags(self):
        # Counts cannot be negative; a fit needs no y.
        return {"requires_positive_X": True, "requires_y": False}

    def __repr__(self):
        changed = []
        defaults = BTM()
        for name in _PARAMS:
            value = getattr(self, name)
            default = getattr(defaults, name)
            if value is not default and not _same(value, default):
                changed.append("%s=%r" % (name, value))
        return "BTM(%s)" % ", ".join(changed)

    def __getstate__(self):
        # The model's exact values (the model directory's files round them):
        # pickle, copy.deepcopy and joblib give back the same answers.
        state = self.__dict__.copy()
        model = state.pop("_model", None)
        for name in _MODEL_VIEWS:
            state.pop(name, None)
        if model is not None:
            state["_model_state"] = model.state()
        return state

    def __setstate__(self, state):
        state = dict(state)
        model_state = state.pop("_model_state", None)
        self.__dict__.update(state)
        if model_state is not None:
            self._set_model(_btm.Model.from_state(model_state))

    # training and inference -----------------------------------------------

    def fit(self, docs, y=None, *, vocab_size=None, track_likelihood=False, **vocabulary):
        """Trains the model on ``docs`` (see the class's Documents); returns self.

        ``vocab_size`` is the vocabulary size of word ids (by default the
        largest id plus one). The vocabulary parameters (``min_count``,
        ``max_df``, ``tokenizer``, ``phrases``, ...) may also be given here,
        for this fit only.

        ``track_likelihood=True`` records the log-likelihood per term after
        every iteration in ``log_likelihood_``. Ctrl-C (KeyboardInterrupt)
        stops a fit within a fraction of a second; the estimator then keeps
        its earlier state.
        """
        counts, settings = self._run_settings(docs, vocab_size, vocabulary, track_likelihood, "fit")
        if self.callback is not None and not callable(self.callback):
            raise TypeError("callback must be callable, not %s" % type(self.callback).__name__)
        model, known = _btm.Model.fit(counts.docs, settings, verbose=bool(self.verbose), callback=self.callback)
        for name in ("n_features_in_", "feature_names_in_"):
            self.__dict__.pop(name, None)
        if counts.matrix is not None:
            self.n_features_in_ = counts.matrix_features
            if counts.names is not None:
                self.feature_names_in_ = counts.names
        self._set_model(model)
        self.empty_docs_ = _np.flatnonzero(known == 0)
        return self

    def _run_settings(self, docs, vocab_size, vocabulary, track_likelihood, caller):
        """The documents of a fit and its settings (_btm.RunSettings) from
        this estimator's parameters and the vocabulary keywords of one call."""
        for name in vocabulary:
            if name not in _VOCAB_PARAMS:
                raise TypeError("%s() got an unexpected keyword argument %r" % (caller, name))
        ix = {name: vocabulary.get(name, getattr(self, name)) for name in _VOCAB_PARAMS}
        stopwords_file, stopword_list = _stopwords(ix["stopwords"])
        min_df, _ = _doc_limit(ix["min_df"], "min_df")
        _, max_df_text = _doc_limit(ix["max_df"], "max_df")
        seed = self._seed()
        settings = dict(
            n_topics=_int(self.n_topics, "n_topics"), alpha=_float(self.alpha, "alpha"),
            beta=_float(self.beta, "beta"), window=_int(self.window, "window"),
            n_iter=_int(self.n_iter, "n_iter"), n_threads=_int(self.n_threads, "n_threads"),
            min_length=_int(ix["min_length"], "min_length"),
            min_count=_int(ix["min_count"], "min_count", wide=True),
            max_vocab=_int(ix["max_vocab"], "max_vocab", wide=True), mh_steps=_int(self.mh_steps, "mh_steps"),
            optimize_priors=_int(self.optimize_priors, "optimize_priors"),
            optimize_burn_in=_int(self.optimize_burn_in, "optimize_burn_in"), background=bool(self.background),
            background_share=_float(self.background_share, "background_share"))
        counts = _Input(docs, caller)
        if counts.matrix is not None:
            if vocab_size is not None:
                raise ValueError("vocab_size is for documents of word ids; a count matrix has its columns")
            vocab_size = counts.matrix_features
        if isinstance(min_df, float):
            # A share of the documents: at least that many of them, rounded up
            # (rounding errors forgiven as btm-cli index's max_df share does).
            n_docs = len(counts.docs) if hasattr(counts.docs, "__len__") else None
            if n_docs is None:
                counts.docs = list(counts.docs)
                n_docs = len(counts.docs)
            min_df = max(1, int(_np.ceil(min_df * n_docs - 1e-9)))
        return counts, _btm.RunSettings(
            seed=seed, track_likelihood=bool(track_likelihood),
            vocab_size=None if vocab_size is None else _int(vocab_size, "vocab_size", wide=True),
            min_df=_int(min_df, "min_df", wide=True), max_df=max_df_text,
            stopwords_file=stopwords_file, stopword_list=stopword_list,
            no_default_stopwords=bool(ix["no_default_stopwords"]),
            sampler=_text(str(self.sampler), "sampler"),
            text=_btm.TextSettings(
                tokenizer=_int(ix["tokenizer"], "tokenizer"), numbers=bool(ix["numbers"]),
                emoji=bool(ix["emoji"]), phrases=bool(ix["phrases"]),
                phrase_words=_int(ix["phrase_words"], "phrase_words"),
                phrase_min_count=_int(ix["phrase_min_count"], "phrase_min_count", wide=True),
                phrase_threshold=_float(ix["phrase_threshold"], "phrase_threshold")),
            **settings)

    def transform(self, docs, mode=_btm.DEFAULT_MODE):
        """p(z|d) of every document: a float64 array of shape (n_docs, n_topics).

        Documents as for ``fit``; text and tokens go through the model's
        vocabulary, unknown words dropped. ``mode`` is "sub_w" (the default,
        ``btm.DEFAULT_MODE``: the normalised sum of the words' topic
        posteriors), "sum_b" (of the terms'; the btm program's), "mix" or "em"
        (the document's own topic mixture fitted to its terms), as
        ``btm-cli infer --mode``. Row d is what ``btm-cli infer`` writes for
        the same document; a document with no known word gets p(z)
        (``topic_prior_``). With ``set_output(transform="pandas")``, a
        DataFrame.
        """
        self._check_fitted()
        if not isinstance(mode, str):
            raise TypeError("mode must be a string, not %s" % type(mode).__name__)
        x = self._input(docs, "transform")
        theta = self._model.transform(x.docs, mode=_text(mode, "mode"),
                                      n_threads=_int(self.n_threads, "n_threads"))
        return self._output_of(theta, x.index)

    def fit_transform(self, docs, y=None, **fit_params):
        """``fit(docs, **fit_params)``, then ``transform(docs)``."""
        # An iterator (a generator, a file) is read once: keep its documents
        # for the transform.
        if hasattr(docs, "__next__"):
            docs = list(docs)
        return self.fit(docs, **fit_params).transform(docs)

    def known_words(self, docs):
        """The number of known words of every document (int64 array): its
        words in the model's vocabulary. A document with none gets p(z)."""
        self._check_fitted()
        return self._model.known_words(self._input(docs, "known_words").docs)

    def topic_word_frame(self):
        """p(w|z) as a pandas DataFrame: a row per topic (``get_feature_names_out()``),
        a column per word (the vocabulary, the feature names or the ids)."""
        import pandas as pd
        self._check_fitted()
        return pd.DataFrame(self.topic_word_, index=self.get_feature_names_out(), columns=self._words())

    # evaluation -----------------------------------------------------------

    def top_words(self, n=10, probabilities=False):
        """Each topic's n most probable words, most probable first (ids for a
        model of ids without feature names); with ``probabilities=True``,
        (word, p(w|z)) pairs."""
        self._check_fitted()
        n = _int(n, "n")
        ids = self._model.top_words(n)
        words = self._words()
        if isinstance(words, range):
            top = ids
        else:
            top = [[words[i] for i in topic] for topic in ids]
        if not probabilities:
            return top
        pw_z = self._model.pw_z
        return [[(w, float(pw_z[k, i])) for w, i in zip(topic, topic_ids)]
                for k, (topic, topic_ids) in enumerate(zip(top, ids))]

    def top_documents(self, docs, n=10, mode=_btm.DEFAULT_MODE, min_words=_D["min_words"]):
        """Each topic's n documents of ``docs`` that represent it, as
        ``btm-cli topics --docs`` lists them: a list per topic of
        (position in docs, p(z|d)) pairs, best first. Documents of at least
        ``min_words`` known words come first by descending p(z|d) (equal
        values by lower position), then the shorter ones in the same order;
        documents with no known word are never listed. ``min_words=1``
        ranks by p(z|d) alone."""
        self._check_fitted()
        if not isinstance(mode, str):
            raise TypeError("mode must be a string, not %s" % type(mode).__name__)
        return self._model.top_documents(self._input(docs, "top_documents").docs, n=_int(n, "n"),
                                         mode=_text(mode, "mode"), min_words=_int(min_words, "min_words"))

    def coherence(self, docs, measure="npmi", top=10, per_topic=False):
        """Topic coherence of the ``top`` words over the documents' co-occurrence.

        "npmi" or "umass", as ``btm-cli evaluate`` defines them. Returns the
        mean over the topics that have a value, or with ``per_topic=True`` an
        array of one value per topic (nan where a topic has none).
        """
        self._check_fitted()
        if not isinstance(measure, str):
            raise TypeError("measure must be a string, not %s" % type(measure).__name__)
        return self._model.coherence(self._input(docs, "coherence").docs, measure=_text(measure, "measure"),
                                     top=_int(top, "top"), per_topic=bool(per_topic))

    def perplexity(self, docs):
        """Held-out perplexity per word of ``docs``, as ``btm-cli evaluate --heldout``:
        each document's even positions infer its p(z|d), its odd positions are
        scored; comparable across corpora and vocabularies of one model."""
        self._check_fitted()
        value = self._model.heldout_perplexity(self._input(docs, "perplexity").docs)
        if _np.isnan(value):
            raise ValueError("the documents hold no held-out word: no document has two known words")
        return value

    def term_perplexity(self, docs):
        """exp(-log-likelihood per term) of the documents' terms, as ``btm-cli evaluate``'s perplexity."""
        self._check_fitted()
        return self._model.perplexity(self._input(docs, "term_perplexity").docs)

    def score(self, docs, y=None):
        """The held-out log-likelihood per word of ``docs``, ``-log(perplexity(docs))``:
        higher is better, so GridSearchCV can choose settings by it."""
        return -float(_np.log(self.perplexity(docs)))

    # the model directory and the report -----------------------------------

    def save(self, path):
        """Saves the model in btm-cli's model directory ``path`` (created if missing).

        ``k<K>.pz``, ``k<K>.pw_z``, ``model.json`` and, with a vocabulary,
        ``vocab.txt``, all replaced as one; ``btm-cli topics``, ``infer`` and
        ``evaluate`` open it.
        """
        self._check_fitted()
        self._model.save(_path(path))

    @classmethod
    def load(cls, path):
        """A fitted estimator from a model directory of ``btm-cli train`` or ``save``."""
        model = _btm.Model.load(_path(path))
        est = cls(n_topics=model.n_topics, alpha=model.alpha, beta=model.beta, window=model.window,
                  n_iter=model.n_iter, seed=model.seed, n_threads=model.threads,
                  sampler=model.sampler, mh_steps=model.mh_steps, optimize_priors=model.optimize_priors,
                  optimize_burn_in=model.optimize_burn_in, background=model.background_topic is not None,
                  background_share=model.background_share or _D["background_share"])
        est._set_model(model)
        est.empty_docs_ = _np.zeros(0, dtype=_np.int64)
        return est

    def report(self, path, docs=None, top=_D["report_top"], n_docs=_D["report_docs"], groups=None,
               bin="auto", min_words=_D["min_words"], tune=None):
        """Writes btm-cli report's HTML page to ``path``: one file that opens
        from disk and fetches nothing, with a map of the topics, their
        ``top`` words ranked by relevance (a slider for lambda), the most
        salient words and a table of them all. With ``docs``, also the NPMI
        coherence of each topic's top 10 words over them and each topic's
        ``n_docs`` top documents as their text, ranked as top_documents
        ranks them (``min_words``); with ``groups`` too (one value per
        document, as for ``trends``), each topic's share over time or by
        group. With ``tune``, a section "Choosing K" draws the held-out
        perplexity, NPMI and diversity of each K tried, the K picked marked
        and why it was picked: ``tune`` is the DataFrame that ``btm.tune``
        returns (its rows and ``attrs["pick"]``, ``attrs["reason"]``) or the
        path of ``btm-cli tune --format json``'s output; a file that is not
        one raises ValueError naming it."""
        self._check_fitted()
        t = None if tune is None else _tune_input(tune)
        x = None if docs is None else self._input(docs, "report").docs
        g = None if groups is None else _group_values(groups)
        if g is not None and x is None:
            raise ValueError("groups need docs: the documents they are the groups of")
        self._model.report(_path(path), x, top=_int(top, "top"),
                           n_docs=_int(n_docs, "n_docs"), name=repr(self), groups=g, bin=_text(bin, "bin"),
                           min_words=_int(min_words, "min_words"), tune=t)

    def trends(self, docs, groups, bin="auto"):
        """Topics over time or by group, as ``btm-cli trends``: a pandas
        DataFrame with a row per group and a column per topic holding the
        topic's share of the group's documents' mass, and a column "docs"
        of the documents counted.

        ``groups`` holds one value per document (a sequence or a pandas
        Series): dates (``YYYY-MM-DD`` strings or time stamps, datetime or
        pandas Timestamp values) binned by ``bin`` ("auto", "day", "week",
        "month" or "year"), or any labels. A document's mass is its p(z|d)
        (``transform`` in its default mode), which sums to 1; a group's shares are its
        documents' rows summed and normalised, so every document weighs
        alike. Documents with no known word are not counted, nor groups of
        none of them. Time bins are rows in time order, named by their
        first day (2024-03-04 for a week, 2024-03 for a month, 2024 for a
        year); labels in order of first appearance. ``df.attrs`` holds
        "bin" and "skipped" (the documents not counted).
        """
        import pandas as pd
        self._check_fitted()
        x = self._input(docs, "trends")
        time, bin_used, names, counts, share, skipped = self._model.trends(
            x.docs, _group_values(groups), _text(bin, "bin"))
        df = pd.DataFrame(share, index=pd.Index(names, name=bin_used if time else "group"),
                          columns=range(share.shape[1]))
        df.insert(0, "docs", counts)
        df.attrs["bin"] = bin_used
        df.attrs["skipped"] = int(skipped)
        return df

    # ----------------------------------------------------------------------

    def _seed(self):
        """The seed of a fit: random_state's, else seed's; None draws one."""
        rs = self.random_state
        if rs is not None and not isinstance(rs, (int, _np.integer)) or isinstance(rs, bool):
            if isinstance(rs, _np.random.RandomState):
                return int(rs.randint(0, 2**32, dtype=_np.uint64))
            raise TypeError("random_state must be an int, a numpy RandomState or None, not %s"
                            % type(rs).__name__)
        seed = None if self.seed is None else _int(self.seed, "seed", wide=True)
        if rs is not None:
            rs = _int(rs, "random_state", wide=True)
            if seed is not None and seed != rs:
                raise ValueError("random_state %d and seed %d differ: give one of them" % (rs, seed))
            return rs
        return seed

    def _input(self, docs, method):
        """The documents of ``docs``, a count matrix checked against the fit's columns."""
        x = _Input(docs, method)
        if x.matrix is None:
            return x
        n_in = getattr(self, "n_features_in_", None)
        expected = n_in if n_in is not None else self._model.pw_z.shape[1]
        if x.matrix_features != expected:
            raise ValueError("X has %d features, but BTM is expecting %d features as input."
                             % (x.matrix_features, expected))
        fitted_names = getattr(self, "feature_names_in_", None)
        if fitted_names is not None and x.names is not None and not _np.array_equal(fitted_names, x.names):
            raise ValueError("The feature names should match those that were passed during fit.")
        if fitted_names is not None and x.names is None:
            _warnings.warn("X does not have valid feature names, but BTM was fitted with feature names",
                           UserWarning)
        if fitted_names is None and x.names is not None and n_in is not None:
            _warnings.warn("X has feature names, but BTM was fitted without feature names", UserWarning)
        return x

    def _output_of(self, theta, index):
        output = getattr(self, "_output", None)
        if output is None and "sklearn" in _sys.modules:
            output = _sys.modules["sklearn"].get_config().get("transform_output", "default")
        if output != "pandas":
            return theta
        import pandas as pd
        return pd.DataFrame(theta, columns=self.get_feature_names_out(), index=index)

    def _words(self):
        """The name of each column of topic_word_: the vocabulary, the feature names, or the ids."""
        vocab = self._model.vocabulary
        if vocab is not None:
            return vocab
        names = getattr(self, "feature_names_in_", None)
        if names is not None:
            return list(names)
        return range(self._model.pw_z.shape[1])

    def _set_model(self, model):
        self._model = model
        self.topic_word_ = model.pw_z
        self.components_ = self.topic_word_
        self.topic_prior_ = model.pz
        self.vocabulary_ = model.vocabulary
        self.n_iter_ = model.n_iter
        self.log_likelihood_ = model.log_likelihood
        self.seed_ = model.seed
        self.beta_learned_ = model.beta_learned
        self.background_topic_ = model.background_topic

    def _check_fitted(self):
        if getattr(self, "_model", None) is None:
            raise ValueError("this BTM is not fitted yet: call fit(docs) or BTM.load(path) first")


# The attributes that view the model's own values: rebuilt, not pickled.
_MODEL_VIEWS = ("topic_word_", "components_", "topic_prior_", "vocabulary_", "n_iter_", "log_likelihood_",
                "seed_", "beta_learned_", "background_topic_")


TUNE_COLUMNS = ("topics", "heldout_perplexity", "npmi", "diversity", "seconds")


def tune(docs, topics, heldout_share=_D["heldout_share"], *, restarts=_D["restarts"], vocab_size=None, **params):
    """Chooses the number of topics, as ``btm-cli tune``: holds out a share
    of ``docs`` (chosen by the seed), fits a model of each K of ``topics`` on
    the rest with the same parameters and seed, and returns a pandas
    DataFrame of one row per K, in the order given, with the columns

    ``topics``              K
    ``heldout_perplexity``  held-out perplexity per word of the held-out documents
                            (document completion, as ``BTM.perplexity``)
    ``npmi``                mean NPMI coherence of the topics' top 10 words over the
                            training documents (nan when no topic has one)
    ``diversity``           distinct words among all topics' top 25 / (K * 25)
    ``seconds``             the fit's time

    ``restarts`` chains are fitted per K (the seed, then seeds drawn from it) and the one of
    the highest training log-likelihood per term is scored: one chain can
    settle with two true topics in one. ``params`` are BTM's parameters (``n_iter``, ``random_state`` or
    ``seed``, ``alpha``, ``n_threads``, ``min_count``, ...; ``n_topics`` is
    each K in turn; ``verbose`` and ``callback`` are not used here). The
    DataFrame's ``attrs`` hold the pick, the smallest K
    whose held-out perplexity is within 1% of the lowest (``"pick"``), why
    (``"reason"``), the ``"seed"`` and the documents on each side
    (``"train_documents"``, ``"heldout_documents"``).
    """
    import pandas

    if "n_topics" in params:
        raise TypeError("tune() takes the numbers of topics as topics, not n_topics")
    est = BTM(**params)
    if isinstance(topics, (int, _np.integer)):
        topics = [topics]
    ks = [_int(k, "topics") for k in topics]
    counts, settings = est._run_settings(docs, vocab_size, {}, False, "tune")
    r = _btm.tune(counts.docs, topics=ks, heldout_share=_float(heldout_share, "heldout_share"),
                  restarts=_int(restarts, "restarts"), settings=settings)
    frame = pandas.DataFrame(r["rows"], columns=list(TUNE_COLUMNS))
    for name in ("pick", "reason", "seed", "train_documents", "heldout_documents"):
        frame.attrs[name] = r[name]
    return frame


def _tune_input(tune):
    """What report's ``tune`` hands the module: the path of a tune file as
    text, or a DataFrame of tune() as a dict of its rows, pick and reason."""
    if isinstance(tune, (str, bytes, _os.PathLike)):
        return _path(tune, "tune")
    columns = getattr(tune, "columns", None)
    attrs = getattr(tune, "attrs", None)
    if columns is None or attrs is None:
        raise TypeError("tune must be the DataFrame of btm.tune() or the path of btm-cli tune's JSON, not %s"
                        % type(tune).__name__)
    missing = [c for c in TUNE_COLUMNS if c not in columns] + [a for a in ("pick", "reason") if a not in attrs]
    if missing:
        raise ValueError("tune lacks %s: pass the DataFrame that btm.tune() returns" % ", ".join(missing))
    rows = [{"topics": _int(r[0], "tune's topics"), "heldout_perplexity": float(r[1]), "npmi": float(r[2]),
             "diversity": float(r[3]), "seconds": float(r[4])}
            for r in tune[list(TUNE_COLUMNS)].itertuples(index=False)]
    pick = _int(attrs["pick"], "tune's pick")
    if pick not in [r["topics"] for r in rows]:
        raise ValueError("tune's pick K=%d is none of its rows' topics (%s)"
                         % (pick, ", ".join(str(r["topics"]) for r in rows)))
    return {"rows": rows, "pick": pick, "reason": _text(attrs["reason"], "tune's reason")}


class _Input:
    """Documents as the module reads them, from any of the kinds BTM takes.

    ``docs``: what goes to the compiled module; ``index``: the pandas index
    of a Series or DataFrame, for pandas output; ``matrix``: the count
    matrix (as CSR rows or an array) of 2-D input, else None, with
    ``matrix_features`` columns named ``names`` (a DataFrame's, else None).
    """

    def __init__(self, docs, method):
        self.index = None
        self.matrix = None
        self.names = None
        self.docs = docs
        mod = type(docs).__module__
        if mod.startswith("pandas"):
            self.index = getattr(docs, "index", None)
            if getattr(docs, "ndim", 1) == 1:
                self.docs = docs.tolist()
                return
            if docs.shape[1] == 1 and not _numeric_kind(docs.dtypes.iloc[0]):
                self.docs = docs.iloc[:, 0].tolist()
                return
            columns = _np.asarray(docs.columns, dtype=object)
            if len(columns) and all(isinstance(c, str) for c in columns):
                self.names = columns
            self._counts(docs.to_numpy(), method)
        elif hasattr(docs, "tocsr") and hasattr(docs, "shape"):
            self._counts(docs, method)
        elif hasattr(docs, "__array__") and not isinstance(docs, (list, tuple)) and (
                isinstance(docs, _np.ndarray) or not hasattr(docs, "__iter__")):
            a = _np.asarray(docs)
            if a.ndim == 2:
                self._counts(a, method)
            elif a.ndim == 1 and a.dtype.kind in "biufc":
                raise ValueError("Expected a 2-D array of counts or a sequence of documents, got a 1-D array "
                                 "of numbers of shape %s. Reshape your data either using array.reshape(-1, 1) "
                                 "if your data has a single feature or array.reshape(1, -1) if it contains a "
                                 "single sample." % (a.shape,))
            elif a.ndim == 1:
                self.docs = a.tolist()
            else:
                raise ValueError("Expected a 2-D array of counts, got an array of %d dimensions" % a.ndim)

    def _counts(self, x, method):
        sparse = hasattr(x, "tocsr")
        if sparse:
            # A copy, so that the caller's matrix is left as it was: columns
            # in order, each once.
            x = x.tocsr(copy=True)
            x.sum_duplicates()
            x.sort_indices()
            values = x.data
        else:
            if x.dtype.kind == "c":
                raise ValueError("Complex data not supported")
            if x.dtype.kind not in "biuf":
                x = x.astype(_np.float64)  # a TypeError for what is not a number
            values = x
        if values.dtype.kind == "c":
            raise ValueError("Complex data not supported")
        if values.dtype.kind not in "biuf":
            values = values.astype(_np.float64)
        n, m = x.shape
        if n == 0:
            raise ValueError("Found array with 0 sample(s) (shape=(%d, %d)) while a minimum of 1 is required "
                             "by BTM." % (n, m))
        if m == 0:
            raise ValueError("Found array with 0 feature(s) (shape=(%d, %d)) while a minimum of 1 is required "
                             "by BTM." % (n, m))
        if values.dtype.kind == "f" and not _np.isfinite(values).all():
            raise ValueError("Input X contains NaN or infinity: counts must be finite")
        if values.size and values.min() < 0:
            raise ValueError("Negative values in data passed to BTM.%s: counts must be 0 or more" % method)
        ids = _np.arange(m, dtype=_np.int64)
        if sparse:
            counts = _np.rint(values).astype(_np.int64)
            ptr, cols = x.indptr, x.indices
            self.docs = [_np.repeat(cols[ptr[d]:ptr[d + 1]].astype(_np.int64), counts[ptr[d]:ptr[d + 1]])
                         for d in range(n)]
        else:
            counts = _np.rint(values).astype(_np.int64)
            self.docs = [_np.repeat(ids, row) for row in counts]
        self.matrix = x
        self.matrix_features = m


def _group_values(groups):
    """The groups of the documents as strings: dates and time stamps (datetime,
    date, numpy datetime64, pandas Timestamp) in ISO form, others as str()."""
    import datetime as _dt
    if isinstance(groups, (str, bytes)):
        raise TypeError("groups must be a sequence of one value per document, not a string")
    out = []
    for g in groups:
        if isinstance(g, _np.datetime64):
            g = str(g)
        elif isinstance(g, (_dt.datetime, _dt.date)):
            g = g.isoformat()
        else:
            g = str(g)
        out.append(g)
    return out


def _numeric_kind(dtype):
    return getattr(dtype, "kind", "O") in "biufc"


def _same(a, b):
    try:
        return bool(a == b)
    except Exception:
        return False


def _stopwords(stopwords):
    """(file, list) of the stopwords parameter."""
    if isinstance(stopwords, (str, bytes, _os.PathLike)):
        path = _os.fsdecode(stopwords)
        _path(path, "the stop word file's path")
        return path, []
    if stopwords is None:
        return None, []
    words = list(stopwords)
    if not all(isinstance(w, str) for w in words):
        raise TypeError("stopwords must be a list of strings or the path of a file")
    for i, w in enumerate(words):
        _text(w, "stop word %d" % i)
    return None, words


def _doc_limit(value, name):
    """(value, text) of min_df or max_df: an int count or a float share; None: no limit."""
    if value is None:
        return None, ""
    if isinstance(value, bool) or not isinstance(value, (int, float, _np.integer, _np.floating)):
        raise TypeError("%s must be an int (documents) or a float (a share), not %s"
                        % (name, type(value).__name__))
    if isinstance(value, (float, _np.floating)):
        if name == "min_df" and not 0 < value <= 1:
            raise ValueError("min_df must be a count (1 or more) or a share in (0, 1], not %r" % float(value))
        return float(value), repr(float(value))
    return int(value), str(int(value))


def _text(value, name):
    """``value`` when it is a str that UTF-8 can encode (no lone surrogate), else a ValueError."""
    if isinstance(value, bytes):
        value = _os.fsdecode(value)
    if not isinstance(value, str):
        raise TypeError("%s must be a string, not %s" % (name, type(value).__name__))
    try:
        value.encode("utf-8")
    except UnicodeEncodeError as e:
        raise ValueError("%s is not valid text: %s" % (name, e.reason)) from None
    return value


def _path(value, name="the path"):
    """A path as _text checks it, without the NUL byte that the system would cut it at."""
    value = _text(_os.fspath(value), name)
    if "\0" in value:
        raise ValueError("%s holds a NUL byte: %r" % (name, value))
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
