"""The tqdm progress bar of batch renders and recordings."""

from typing import Any, Optional

from tessor._checks import missing_extra


def progress_bar(progress: Optional[bool], total: int, description: str, unit: str, extra: str) -> Any:
    """A tqdm bar of `total` steps, or None: `progress` True asks for one
    (ImportError naming the `extra` to install when tqdm is missing), False for
    none, None for one when tqdm is installed."""
    if progress is False:
        return None
    try:
        from tqdm.auto import tqdm
    except ImportError:
        if progress is None:
            return None
        raise missing_extra("a progress bar", "tqdm", extra) from None
    return tqdm(total=total, desc=description, unit=unit)
