# Type stubs of the package btm.
import os
from typing import Literal, Any, Dict, Iterable, List, Optional, Sequence, Union, overload

import numpy as np
import numpy.typing as npt

__version__: str

Document = Union[str, Sequence[str], Sequence[int], npt.NDArray[np.integer[Any]]]
StrPath = Union[str, os.PathLike[str]]

class BTM:
    n_topics: int
    alpha: float
    beta: float
    window: int
    n_iter: int
    seed: Optional[int]
    n_threads: int
    verbose: bool
    sampler: Literal["exact", "mh"]
    mh_steps: int

    topic_word_: npt.NDArray[np.float64]
    topic_prior_: npt.NDArray[np.float64]
    vocabulary_: Optional[List[str]]
    n_iter_: int
    log_likelihood_: List[float]
    seed_: int

    def __init__(self, n_topics: int = ..., alpha: float = ..., beta: float = ..., window: int = ...,
                 n_iter: int = ..., seed: Optional[int] = ..., n_threads: int = ...,
                 verbose: bool = ..., sampler: Literal["exact", "mh"] = ...,
                 mh_steps: int = ...) -> None: ...
    def get_params(self, deep: bool = ...) -> Dict[str, Any]: ...
    def set_params(self, **params: Any) -> "BTM": ...
    def fit(self, docs: Iterable[Document], y: Any = ..., *, vocab_size: Optional[int] = ...,
            min_count: int = ..., min_df: int = ..., max_df: Union[int, float, None] = ...,
            max_vocab: int = ..., min_length: int = ...,
            stopwords: Union[StrPath, Iterable[str], None] = ...,
            no_default_stopwords: bool = ..., track_likelihood: bool = ..., tokenizer: int = ...,
            numbers: bool = ..., emoji: bool = ..., phrases: bool = ..., phrase_words: int = ...,
            phrase_min_count: int = ..., phrase_threshold: float = ...) -> "BTM": ...
    def transform(self, docs: Iterable[Document], mode: str = ...) -> npt.NDArray[np.float64]: ...
    def fit_transform(self, docs: Iterable[Document], y: Any = ...,
                      **fit_params: Any) -> npt.NDArray[np.float64]: ...
    def top_words(self, n: int = ...) -> Union[List[List[str]], List[List[int]]]: ...
    @overload
    def coherence(self, docs: Iterable[Document], measure: str = ..., top: int = ...) -> float: ...
    @overload
    def coherence(self, docs: Iterable[Document], measure: str = ..., top: int = ...,
                  per_topic: bool = ...) -> Union[float, npt.NDArray[np.float64]]: ...
    def perplexity(self, docs: Iterable[Document]) -> float: ...
    def save(self, path: StrPath) -> None: ...
    @classmethod
    def load(cls, path: StrPath) -> "BTM": ...
