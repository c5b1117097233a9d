"""Topics over time and by group: BTM.trends against btm-cli trends, and the
report with groups."""
import datetime
import json

import numpy as np
import pandas as pd
import pytest

import btm
from conftest import BTM_CLI, BTM_SAMPLE_TEXT, read_ids, run


@pytest.fixture(scope="module")
def dated(tmp_path_factory):
    """Sample text whose themes rise and fall over 2024, a date per line, its
    ids and a model trained by btm-cli on them."""
    d = tmp_path_factory.mktemp("dated")
    run(BTM_SAMPLE_TEXT, "--docs", 1500, "--seed", 3, "--output", d / "s.txt", "--dates", d / "s.dates")
    run(BTM_CLI, "index", "--input", d / "s.txt", "--corpus", d / "s.ids", "--vocab-out", d / "s.vocab",
        "--min-count", 3, "--quiet")
    run(BTM_CLI, "train", "--corpus", d / "s.ids", "--vocab", d / "s.vocab", "--model-dir", d / "m",
        "--topics", 6, "--iterations", 60, "--seed", 2, "--quiet")
    dates = (d / "s.dates").read_text().split("\n")[:-1]
    return d, read_ids(d / "s.ids"), dates


def cli_trends(d, groups_file, *more):
    return json.loads(run(BTM_CLI, "trends", "--model-dir", d / "m", "--corpus", d / "s.ids", "--groups",
                          groups_file, "--format", "json", *more))


@pytest.mark.parametrize("bin", ["auto", "week", "month", "year"])
def test_trends_is_btm_cli_trends(dated, bin):
    d, ids, dates = dated
    want = cli_trends(d, d / "s.dates", "--bin", bin)
    model = btm.BTM.load(d / "m")
    df = model.trends(ids, dates, bin=bin)
    assert isinstance(df, pd.DataFrame)
    assert df.attrs["bin"] == want["bin"]
    assert list(df.index) == [g["group"] for g in want["groups"]]
    assert list(df["docs"]) == [g["docs"] for g in want["groups"]]
    assert list(df.columns) == ["docs"] + list(range(6))
    np.testing.assert_allclose(df[list(range(6))].to_numpy(), [g["share"] for g in want["groups"]],
                               rtol=0, atol=1e-12)
    np.testing.assert_allclose(df[list(range(6))].sum(axis=1), 1, atol=1e-12)


def test_shares_are_the_documents_rows_summed_and_normalised(dated):
    # The formula from transform's rows: labels by first appearance.
    d, ids, dates = dated
    model = btm.BTM.load(d / "m")
    labels = ["odd" if i % 2 else "even" for i in range(len(ids))]
    labels[0] = "first"
    df = model.trends(ids, labels)
    theta = model.transform(ids)
    assert list(df.index) == ["first", "odd", "even"]
    assert df.index.name == "group"
    for name in df.index:
        rows = theta[[i for i, g in enumerate(labels) if g == name]]
        np.testing.assert_allclose(df.loc[name, list(range(6))].to_numpy(float),
                                   rows.sum(axis=0) / rows.sum(), rtol=0, atol=1e-12)
        assert df.loc[name, "docs"] == len(rows)


def test_dates_as_datetime_values_and_their_errors(dated):
    d, ids, dates = dated
    model = btm.BTM.load(d / "m")
    stamps = pd.to_datetime(pd.Series(dates))
    by_month = model.trends(ids, stamps, bin="month")
    assert list(by_month.index) == ["2024-%02d" % m for m in range(1, 13)]
    as_dates = [datetime.date.fromisoformat(s) for s in dates]
    pd.testing.assert_frame_equal(model.trends(ids, as_dates, bin="month"), by_month)
    bad = list(dates)
    bad[7] = "2024-02-30"
    with pytest.raises(ValueError, match=r'groups:8: "2024-02-30" is not a date'):
        model.trends(ids, bad)
    with pytest.raises(ValueError, match="groups holds 3 values for 1500 documents"):
        model.trends(ids, dates[:3])
    with pytest.raises(ValueError, match='bin must be "auto"'):
        model.trends(ids, dates, bin="fortnight")
    with pytest.raises(TypeError, match="not a string"):
        model.trends(ids, "2024-01-01")


def test_report_draws_the_trends_of_its_groups(dated, tmp_path):
    d, ids, dates = dated
    model = btm.BTM.load(d / "m")
    page = tmp_path / "r.html"
    model.report(page, ids, groups=dates, bin="month")
    text = page.read_text()
    start = text.index('<script type="application/json" id="report-data">')
    data = json.loads(text[text.index(">", start) + 1:text.index("</script>", start)])
    want = cli_trends(d, d / "s.dates", "--bin", "month")
    assert data["trends"]["groups"] == [g["group"] for g in want["groups"]]
    np.testing.assert_allclose(data["trends"]["share"], [g["share"] for g in want["groups"]], rtol=1e-6)
    with pytest.raises(ValueError, match="groups need docs"):
        model.report(page, groups=dates)
