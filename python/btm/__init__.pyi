# Type stubs of the package btm.
import os
from typing import Any, Callable, Dict, Iterable, List, Literal, Optional, Sequence, Tuple, Union, overload

import numpy as np
import numpy.typing as npt

__version__: str
DEFAULT_MODE: str

Document = Union[str, Sequence[str], Sequence[int], npt.NDArray[np.integer[Any]]]
# Documents, or a document-word count matrix (2-D array, scipy sparse matrix, DataFrame).
Documents = Union[Iterable[Document], npt.NDArray[Any], Any]
StrPath = Union[str, os.PathLike[str]]
Progress = Dict[str, Union[int, float]]

class BTM:
    n_topics: int
    alpha: float
    beta: float
    window: int
    n_iter: int
    random_state: Union[int, np.random.RandomState, None]
    seed: Optional[int]
    n_threads: int
    verbose: bool
    callback: Optional[Callable[[Progress], Any]]
    sampler: Literal["exact", "mh"]
    mh_steps: int
    optimize_priors: int
    optimize_burn_in: int
    background: bool
    background_share: float
    min_count: int
    min_df: Union[int, float]
    max_df: Union[int, float, None]
    max_vocab: int
    min_length: int
    stopwords: Union[StrPath, Iterable[str], None]
    no_default_stopwords: bool

    topic_word_: npt.NDArray[np.float64]
    components_: npt.NDArray[np.float64]
    topic_prior_: npt.NDArray[np.float64]
    vocabulary_: Optional[List[str]]
    empty_docs_: npt.NDArray[np.int64]
    n_features_in_: int
    feature_names_in_: npt.NDArray[np.object_]
    n_iter_: int
    log_likelihood_: List[float]
    seed_: int
    beta_learned_: Optional[float]
    background_topic_: Optional[int]

    def __init__(self, n_topics: int = ..., alpha: float = ..., beta: float = ..., window: int = ...,
                 n_iter: int = ..., random_state: Union[int, np.random.RandomState, None] = ...,
                 seed: Optional[int] = ..., n_threads: int = ..., verbose: bool = ...,
                 callback: Optional[Callable[[Progress], Any]] = ...,
                 sampler: Literal["exact", "mh"] = ..., mh_steps: int = ...,
                 optimize_priors: int = ..., optimize_burn_in: int = ..., background: bool = ...,
                 background_share: float = ...,
                 min_count: int = ...,
                 min_df: Union[int, float] = ..., max_df: Union[int, float, None] = ...,
                 max_vocab: int = ..., min_length: int = ...,
                 stopwords: Union[StrPath, Iterable[str], None] = ...,
                 no_default_stopwords: bool = ..., tokenizer: int = ..., numbers: bool = ...,
                 emoji: bool = ..., phrases: bool = ..., phrase_words: int = ...,
                 phrase_min_count: int = ..., phrase_threshold: float = ...) -> None: ...
    def get_params(self, deep: bool = ...) -> Dict[str, Any]: ...
    def set_params(self, **params: Any) -> "BTM": ...
    def set_output(self, *, transform: Optional[Literal["default", "pandas"]] = ...) -> "BTM": ...
    def get_feature_names_out(self, input_features: Optional[Sequence[str]] = ...) -> npt.NDArray[np.object_]: ...
    def fit(self, docs: Documents, y: Any = ..., *, vocab_size: Optional[int] = ...,
            track_likelihood: bool = ..., **vocabulary: Any) -> "BTM": ...
    def transform(self, docs: Documents, mode: str = ...) -> Any: ...
    def fit_transform(self, docs: Documents, y: Any = ..., **fit_params: Any) -> Any: ...
    def known_words(self, docs: Documents) -> npt.NDArray[np.int64]: ...
    def topic_word_frame(self) -> Any: ...
    @overload
    def top_words(self, n: int = ...) -> Union[List[List[str]], List[List[int]]]: ...
    @overload
    def top_words(self, n: int = ..., probabilities: bool = ...) -> List[List[Any]]: ...
    def top_documents(self, docs: Documents, n: int = ..., mode: str = ..., min_words: int = ...) -> List[List[Tuple[int, float]]]: ...
    @overload
    def coherence(self, docs: Documents, measure: str = ..., top: int = ...) -> float: ...
    @overload
    def coherence(self, docs: Documents, measure: str = ..., top: int = ...,
                  per_topic: bool = ...) -> Union[float, npt.NDArray[np.float64]]: ...
    def perplexity(self, docs: Documents) -> float: ...
    def term_perplexity(self, docs: Documents) -> float: ...
    def score(self, docs: Documents, y: Any = ...) -> float: ...
    def report(self, path: StrPath, docs: Optional[Documents] = ..., top: int = ..., n_docs: int = ...,
               groups: Optional[Iterable[Any]] = ..., bin: str = ..., min_words: int = ...,
               tune: Any = ...) -> None: ...  # tune: btm.tune's DataFrame or a path
    def trends(self, docs: Documents, groups: Iterable[Any], bin: str = ...) -> Any: ...  # a pandas DataFrame
    def save(self, path: StrPath) -> None: ...
    @classmethod
    def load(cls, path: StrPath) -> "BTM": ...

TUNE_COLUMNS: Tuple[str, ...]

def tune(docs: Documents, topics: Union[int, Iterable[int]], heldout_share: float = ..., *,
         restarts: int = ..., vocab_size: Optional[int] = ..., **params: Any) -> Any: ...
